/*
 * Puts a buffer against no-access pages so that accesses outside it can be told. The constructor
 * lays out guard, pages and guard in one allocation, fills the pages with a pattern and enters the
 * buffer in a table. When an access faults, continueAfterGuardFault() looks its address up there,
 * notes the offset and opens the page. guardDamage() reads those notes first, then compares the
 * pattern for writes that stayed inside the pages. The destructor clears the table entry before it
 * frees the memory.
 */
#include "validate/guarded_buffer.h"

#include <string>

namespace fxrack {

namespace {

// The guarded buffers alive now, for the exception filter: fixed room, no
// locks, read on whichever thread faulted.
struct GuardWatch {
    // Also the mark of a used entry: null means free.
    uint8_t* volatile low;   // the guard before the buffer's pages
    uint8_t* high;           // the guard after them
    uint8_t* start;
    size_t size;
    volatile LONG readPast, wrotePast, readBefore, wroteBefore;  // first offsets + 1, 0 for none
};
constexpr int watchCount = 64;
GuardWatch watches[watchCount];

constexpr size_t pageBytes = 4096;

void noteFirst(volatile LONG* slot, size_t offset)
{
    // Stores only while the slot is still 0, so the first fault of a kind stays. The added 1 tells
    // offset 0 from no fault: byte 3 past the end is kept as 4. The cap keeps the sum within a
    // LONG.
    InterlockedCompareExchange(slot, LONG(std::min<size_t>(offset, 0x7ffffffe)) + 1, 0);
}

}  // namespace

bool continueAfterGuardFault(const EXCEPTION_RECORD& record)
{
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return false;
    const bool write = record.ExceptionInformation[0] == 1;
    auto* address = reinterpret_cast<uint8_t*>(record.ExceptionInformation[1]);
    for (GuardWatch& w : watches) {
        if (!w.low)
            continue;
        const bool before = address >= w.low && address < w.low + GuardedBuffer::guardBytes;
        const bool after = address >= w.high && address < w.high + GuardedBuffer::guardBytes;
        if (!before && !after)
            continue;
        // Counted from the requested size, not from the guard: with 100 bytes, rounded up to 112,
        // the first guard byte is byte 12 past the end.
        if (after)
            noteFirst(write ? &w.wrotePast : &w.readPast, size_t(address - (w.start + w.size)));
        else
            noteFirst(write ? &w.wroteBefore : &w.readBefore, size_t(w.start - address));
        DWORD former = 0;
        // Opens one page of the guard; later accesses to that page no longer fault.
        auto* page = reinterpret_cast<uint8_t*>(uintptr_t(address) & ~uintptr_t(pageBytes - 1));
        return VirtualProtect(page, pageBytes, PAGE_READWRITE, &former) != 0;
    }
    return false;
}

GuardedBuffer::GuardedBuffer(size_t bytes) : size(bytes)
{
    // For 100 bytes: 112 aligned, one page of 4096, start at 3984, so the rounded end touches the
    // guard.
    const size_t aligned = (bytes + 15) & ~size_t(15);
    pagesBytes_ = std::max(pageBytes, (aligned + pageBytes - 1) & ~(pageBytes - 1));
    regionBytes_ = guardBytes + pagesBytes_ + guardBytes;
    region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, regionBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    pages_ = region_ + guardBytes;
    start_ = pages_ + pagesBytes_ - aligned;
    for (size_t i = 0; i < pagesBytes_; ++i)
        pages_[i] = guardByte(i);
    DWORD former = 0;
    VirtualProtect(region_, guardBytes, PAGE_NOACCESS, &former);
    VirtualProtect(pages_ + pagesBytes_, guardBytes, PAGE_NOACCESS, &former);
    watch_ = -1;
    // With all 64 entries taken watch_ stays -1, and a fault in this buffer's guards is not
    // continued.
    for (int i = 0; i < watchCount && watch_ < 0; ++i) {
        if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&watches[i].low), region_,
                                              nullptr) != nullptr)
            continue;
        watches[i].high = pages_ + pagesBytes_;
        watches[i].start = start_;
        watches[i].size = size;
        watches[i].readPast = watches[i].wrotePast = watches[i].readBefore = watches[i].wroteBefore = 0;
        watch_ = i;
    }
}

GuardedBuffer::~GuardedBuffer()
{
    if (watch_ >= 0)
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&watches[watch_].low), nullptr);
    VirtualFree(region_, 0, MEM_RELEASE);
}

bool GuardedBuffer::guardsIntact() const { return guardDamage().empty(); }

std::string GuardedBuffer::guardDamage() const
{
    const std::string buffer = "a " + std::to_string(size) + "-byte buffer";
    if (watch_ >= 0) {
        const GuardWatch& w = watches[watch_];
        if (w.wrotePast)
            return "wrote byte " + std::to_string(w.wrotePast - 1) + " past the end of " + buffer;
        if (w.wroteBefore)
            return "wrote " + std::to_string(w.wroteBefore) + " bytes before " + buffer;
        if (w.readPast)
            return "read byte " + std::to_string(w.readPast - 1) + " past the end of " + buffer;
        if (w.readBefore)
            return "read " + std::to_string(w.readBefore) + " bytes before " + buffer;
    }
    // Goes down from the byte just below the buffer, so the nearest damage is the one reported.
    const size_t before = size_t(start_ - pages_);
    for (size_t i = 0; i < before; ++i)
        if (pages_[before - 1 - i] != guardByte(before - 1 - i))
            return "wrote " + std::to_string(i + 1) + " bytes before " + buffer;
    // Covers the bytes the rounding to 16 added, 12 of them for a 100-byte buffer.
    for (size_t i = before + size; i < pagesBytes_; ++i)
        if (pages_[i] != guardByte(i))
            return "wrote byte " + std::to_string(i - before - size) + " past the end of " + buffer;
    return "";
}
}  // namespace fxrack
