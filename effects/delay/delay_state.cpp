#include "delay_state.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>


namespace {
void freePair(DelayLinePair* pair)
{
    if (!pair)
        return;
    std::free(pair->line[0]);
    std::free(pair->line[1]);
    delete pair;
}

// calloc: zero-filled; null when any part cannot be had.
DelayLinePair* newPair(uint32_t length, uint32_t sampleRate)
{
    if (length == 0)
        return nullptr;
    auto* pair = new (std::nothrow) DelayLinePair{{nullptr, nullptr}, length, 0, sampleRate};
    if (!pair)
        return nullptr;
    pair->line[0] = static_cast<double*>(std::calloc(length, sizeof(double)));
    pair->line[1] = static_cast<double*>(std::calloc(length, sizeof(double)));
    if (!pair->line[0] || !pair->line[1]) {
        freePair(pair);
        return nullptr;
    }
    return pair;
}

// `next` takes the place of the slot's pair. The one it replaces is freed at
// once unless a buffer reads it: then it is retired, and the one retired
// before it, which that buffer cannot read, is freed instead. A buffer marks
// its pair and then checks that it is still current, and this checks the
// mark after the swap (both sequentially consistent), so either the buffer
// sees `next` or this sees the mark.
void replacePair(DelaySlotLines& slot, DelayLinePair* next)
{
    DelayLinePair* previous = slot.current.exchange(next);
    if (!previous)
        return;
    if (slot.reading.load() != previous) {
        freePair(previous);
        return;
    }
    freePair(slot.retired.exchange(previous));
}

// Lines are indexed by 32-bit frame numbers and must fit in the address space.
constexpr uint64_t longestLine =
    std::numeric_limits<size_t>::max() / sizeof(double) < std::numeric_limits<uint32_t>::max()
        ? std::numeric_limits<size_t>::max() / sizeof(double)
        : std::numeric_limits<uint32_t>::max();
}  // namespace

uint32_t delayLineLengthFor(uint32_t sampleRate)
{
    const uint64_t frames = uint64_t{sampleRate} * 5 / 2;
    return frames > longestLine ? 0 : static_cast<uint32_t>(frames);
}

bool delayLinesAcquire(DelaySlotLines& lines, uint32_t sampleRate)
{
    // A preset at the same rate, the common case, touches no memory that a
    // buffer running meanwhile does not expect.
    DelayLinePair* held = lines.current.load();
    if (held && held->sampleRate == sampleRate) {
        delayLinesClearStart(*held, std::numeric_limits<uint64_t>::max());
        return true;
    }
    DelayLinePair* made = newPair(delayLineLengthFor(sampleRate), sampleRate);
    replacePair(lines, made);
    return made != nullptr;
}

// A retired pair is read only by the buffer that marked it before it was
// retired: with no mark, that buffer has left. A buffer starting meanwhile
// frees it too, and the exchange hands it to one of them.
void delayLinesFree(DelaySlotLines& lines)
{
    replacePair(lines, nullptr);
    if (!lines.reading.load())
        freePair(lines.retired.exchange(nullptr));
}

void delayLinesEndProcess(DelaySlotLines& lines) { freePair(lines.retired.exchange(nullptr)); }

DelayLinePair* delayLinesEnter(DelaySlotLines& slot)
{
    // The slot's previous buffer has returned: nothing reads a retired pair.
    // Looked at first, as it is rarely there: a swap costs a locked
    // instruction every buffer.
    if (slot.retired.load(std::memory_order_acquire))
        freePair(slot.retired.exchange(nullptr));
    DelayLinePair* pair = slot.current.load();
    for (;;) {
        slot.reading.store(pair);
        DelayLinePair* still = slot.current.load();
        if (still == pair)
            return pair;
        pair = still;
    }
}

// Release: whoever sees the mark gone and frees the pair sees the buffer's
// reads of it done.
void delayLinesLeave(DelaySlotLines& slot) { slot.reading.store(nullptr, std::memory_order_release); }

void delayLinesClearStart(DelayLinePair& pair, uint64_t bytes)
{
    const uint64_t dirty = uint64_t{pair.written} * sizeof(double);
    const size_t cleared = static_cast<size_t>(bytes < dirty ? bytes : dirty);
    for (double* line : pair.line)
        if (line)
            std::memset(line, 0, cleared);
    if (bytes >= dirty)
        pair.written = 0;
}
