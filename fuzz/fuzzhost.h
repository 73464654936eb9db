// A host for the fuzz targets: it calls the exports in process as the host
// would, or out of order as a faulty one might, and checks what each call
// leaves behind, not only that it did not crash. A failed check prints one
// line and aborts, which the fuzzer keeps as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fxhostinfo.h"

// What the target learns of the library at start, through the exports alone.
struct LibraryFacts {
    std::string tag;               // of the current format
    uint32_t recordSize;
    int bypassOffset;              // of the bypass field in a record
    int processedResult;           // FXProcessBuffer's result for a buffer it processed
    bool neverMostNegative16;      // 16-bit output never holds -32768
    uint32_t capacity() const { return 208 + recordSize * 44; }
};

// Reads the fuzzer's bytes in order; past the end every read gives 0.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    // Up to `n` bytes, fewer at the end.
    std::vector<uint8_t> bytes(size_t n);
};

class FuzzHost {
public:
    static constexpr size_t blockRoom = 4096;

    // FXInit at `rate`, from the effect's state at load.
    explicit FuzzHost(uint32_t rate = 44100);
    // FXShutDown, unless already shut down.
    ~FuzzHost();

    const LibraryFacts& facts() const;

    void init();
    void shutDown();
    void reserve();
    void reset(int slot);
    void receive(const std::vector<uint8_t>& block);
    // FXSendParams with the framing checked; the block written, empty for 0.
    std::vector<uint8_t> send();
    // As a project that is saved and opened again: the block reads back into
    // the same bytes.
    void reopen();
    // Sets the 16-bit field at `offset` of the slot's record through a block,
    // if the slot is in use.
    void setField(int slot, uint32_t offset, int16_t value);
    // Writes bytes into the library's current block and hands it back.
    void editBlock(const std::vector<std::pair<uint32_t, uint8_t>>& edits);
    void changeRate(uint32_t rate);
    void begin(int slot, uint32_t bytesPerSample, uint32_t processMode);
    void end(int slot);
    // One buffer of `frames` frames plus `extraBytes` of a partial frame,
    // filled by `signal` from `seed`.
    void process(int slot, uint32_t channels, uint32_t bytesPerSample, uint32_t frames, uint32_t extraBytes,
                 uint32_t position, uint8_t signal, uint32_t seed);
    // The exports that only take note or do nothing.
    void others(int slot);

private:
    int16_t field(int slot, uint32_t offset);

    FXHostInfo info_{};
    bool up_ = false;
};

// Fails the run with a message naming the check.
[[noreturn]] void fuzzFailure(const std::string& what);
#define FUZZ_CHECK(condition, what)                                  \
    do {                                                             \
        if (!(condition))                                            \
            fuzzFailure(std::string(what) + ": " #condition);        \
    } while (0)

// The effect's own state after a buffer: true when nothing in it can keep
// the slot silent or non-finite (each effect's check file, or none).
bool effectStateSound(int slot, std::string* why);
// Back to the state at load, so that every input starts alike.
void effectStateForget();
