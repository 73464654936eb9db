// Sample buffers with guard bytes and no-access pages around them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fxrack {

// The pattern guard bytes hold, so that a write over them shows.
inline uint8_t guardByte(size_t i) { return static_cast<uint8_t>(i * 29 + 113); }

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
}  // namespace fxrack
