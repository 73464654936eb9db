#include "delay_state.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "delay_instance.h"
#include "fxhost.h"

namespace {
// Lines are indexed by 32-bit frame numbers and must fit in the address space.
constexpr uint64_t longestLine =
    std::numeric_limits<size_t>::max() / sizeof(double) < std::numeric_limits<uint32_t>::max()
        ? std::numeric_limits<size_t>::max() / sizeof(double)
        : std::numeric_limits<uint32_t>::max();
}  // namespace

double fullScale;

uint32_t delayLineLengthFor(uint32_t sampleRate)
{
    const uint64_t frames = uint64_t{sampleRate} * 5 / 2;
    return frames > longestLine ? 0 : static_cast<uint32_t>(frames);
}

void delayLinesFree(DelayLinePair& pair)
{
    std::free(pair.line[0]);
    std::free(pair.line[1]);
    pair = DelayLinePair{};
}

bool delayLinesAllocate(DelayLinePair& pair, uint32_t sampleRate)
{
    delayLinesFree(pair);
    const uint32_t length = delayLineLengthFor(sampleRate);
    if (length == 0)
        return false;
    // calloc: zero-filled, and a failed allocation leaves the pair without lines.
    pair.line[0] = static_cast<double*>(std::calloc(length, sizeof(double)));
    pair.line[1] = static_cast<double*>(std::calloc(length, sizeof(double)));
    if (!pair.line[0] || !pair.line[1]) {
        delayLinesFree(pair);
        return false;
    }
    pair.length = length;
    return true;
}

void delayLinesAcquire(int slot) { delayLinesAllocate(delaySlots[slot].lines, librarySampleRate); }

void delayLinesRelease(int slot) { delayLinesFree(delaySlots[slot].lines); }

void delayLinesResize()
{
    for (int slot = 0; slot < slotCount; ++slot)
        if (slotInUse(slot))
            delayLinesAcquire(slot);
}

// Every pair a slot still holds, in use or not: a slot freed by a received
// block or by a reset of all slots keeps its lines until here.
void delayLinesReleaseAll()
{
    for (auto& slot : delaySlots)
        delayLinesFree(slot.lines);
}

void delayClearLines(int slot) { delayClearLineStart(slot, std::numeric_limits<uint64_t>::max()); }

void delayClearLineStart(int slot, uint64_t bytes) { delayLinesClearStart(delaySlots[slot].lines, bytes); }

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

void delayClearHistory(int slot) { delaySlots[slot].history = EqHistory{}; }
