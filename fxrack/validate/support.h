// What the checks share: a copy of the library loaded with its own host
// record, sample buffers with guard bytes around them, a host window that
// counts the notifications it receives, and test signals.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hostlib.h"

namespace fxrack {

// The host window: owns the setup windows, takes the focus back on a right
// click and counts every registered host message it receives, by name.
struct HostWindow {
    HWND window = nullptr;
    HWND focusTarget = nullptr;  // a child edit, given as focusWindow
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    int received(const char* name) const;
    void clear();
    std::vector<std::string> names;  // in the order they came
    // Messages that came from another thread than the window's, with the
    // export that thread was in ("OrlReCueMT from inside FXProcessBuffer").
    std::vector<std::string> fromOtherThreads;
};

// Ends the threads that started in `module` and are still running; how many.
size_t endThreadsOf(HMODULE module);

// The top-level windows of this thread that `owner` owns.
std::vector<HWND> ownedWindows(HWND owner);
// Dispatches what is queued for this thread.
void pumpMessages();

inline constexpr size_t recordSize = sizeof(FXHostInfo);
inline constexpr size_t recordGuard = 256;

// One loaded library with a host record of its own, guard bytes around the
// record. `fresh` loads a private copy of the file, so its state is new even
// in a process that has the library loaded already.
struct Instance {
    struct TempFile {
        std::string path;
        ~TempFile();
    } copy;  // declared first: deleted after the library is freed
    Plugin plugin;
    std::vector<uint8_t> recordRoom;
    FXHostInfo* info;
    char* name = nullptr;
    bool initialised = false;

    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Loads (a fresh copy when asked) and fills the record; no FXInit yet.
    bool load(const std::string& path, bool fresh, std::string* why);
    // Fills the record's window, palette and GDI object fields.
    void describeHost(HWND host, HWND focus);
    // Load and FXInit; the host window may be null.
    bool start(const std::string& path, bool fresh, HWND host, HWND focus, std::string* why);
    void shutDown();
    const PluginExports& fx() const { return plugin.fx; }
    int reserve();
    uint32_t send(std::vector<uint8_t>* block) const;  // a fresh 64 KiB buffer
    void receive(const std::vector<uint8_t>& block) const;
};

// A sample buffer placed as a host's allocator would place it (its start
// aligned to 16 bytes) with no-access pages of 64 KiB on both sides: a read or
// write into them is noted (the page is opened so that the library goes on)
// and reported by guardDamage(). The bytes between the buffer and the pages
// are checked for writes.
struct GuardedBuffer {
    static constexpr size_t guardBytes = 64 * 1024;
    size_t size;
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() { return start_; }
    const uint8_t* data() const { return start_; }
    bool guardsIntact() const;
    // What went outside the buffer, as text ("wrote byte 3 past the end of a
    // 4096-byte buffer"), or empty.
    std::string guardDamage() const;

private:
    uint8_t* region_;        // guard, pages holding the buffer, guard
    size_t regionBytes_;
    uint8_t* pages_;         // the first page holding the buffer
    uint8_t* start_;
    size_t pagesBytes_;
    int watch_;              // its entry in the table the exception filter reads
};

// The exception filter's part: an access to a guard page of a live buffer is
// noted and the page opened; true when the faulting access may go on.
bool continueAfterGuardFault(const EXCEPTION_RECORD& record);

struct Shape {
    uint32_t channels, bytesPerSample;
};
inline constexpr Shape stereo16{2, 2}, stereo32{2, 4};
std::string shapeText(Shape shape);

// Describes one buffer in the record and hands it to the slot.
int processBuffer(Instance& in, int slot, void* data, uint32_t bytes, Shape shape, uint32_t position);
// The same through a copy with room after it, so that a library writing past
// the buffer damages nothing of the caller's.
int processCopy(Instance& in, int slot, uint8_t* data, uint32_t bytes, Shape shape, uint32_t position);
// FXBegProcess with the record describing buffers of `shape`.
void beginProcess(Instance& in, int slot, Shape shape);

// Interleaved stereo test signals, 16- or 32-bit (24-bit audio in 32-bit words).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};
std::vector<uint8_t> noiseBytes(size_t frames, Shape shape, uint32_t seed, double level = 0.5);

// Runs `audio` through the slot in buffers of `bufferFrames` from host
// position `start`, inside FXBegProcess and FXEndProcess.
void processRun(Instance& in, int slot, std::vector<uint8_t>& audio, Shape shape, uint32_t bufferFrames,
                uint32_t start);

// The largest magnitude of the samples, and whether any is the value an
// undefined conversion leaves (INT32_MIN in a 32-bit buffer).
double peakOf(const std::vector<uint8_t>& audio, Shape shape, bool* undefinedValue = nullptr);

// The host record's field at a byte offset, for messages.
std::string recordFieldAt(size_t offset);

std::string hex(uint32_t value);
// "a, b, c"
std::string joined(const std::vector<std::string>& items);

}  // namespace fxrack
