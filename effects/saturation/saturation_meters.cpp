#include "saturation_meters.h"

#include <cmath>

#include <new>

MeterRings* meterHistory[slotCount];

namespace {
constexpr MeterDisplay silentDisplay()
{
    MeterDisplay d{};
    for (int slot = 0; slot < slotCount; ++slot)
        for (int channel = 0; channel < 2; ++channel)
            d.meterShown[slot][channel] = d.meterPeak[slot][channel] = meterSilent;
    return d;
}

void zeroRings(MeterRings& rings)
{
    for (uint32_t e = 0; e < meterEntries; ++e) {
        rings.left[e].store(0, std::memory_order_relaxed);
        rings.right[e].store(0, std::memory_order_relaxed);
    }
}
}  // namespace

MeterDisplay meterDisplay = silentDisplay();

void meterRingsAcquire(int slot)
{
    // A slot can be acquired again while it owns rings (a reset of all slots
    // frees none, and a block can flag a slot already in use): it keeps its
    // one pair, emptied.
    if (meterHistory[slot]) {
        zeroRings(*meterHistory[slot]);
        return;
    }
    // Without rings the slot is processed unmetered.
    meterHistory[slot] = new (std::nothrow) MeterRings();
}

void meterRingsRelease(int slot)
{
    delete meterHistory[slot];
    meterHistory[slot] = nullptr;
}

void meterRingsReleaseAll()
{
    // Every slot that owns rings, in use or not: a reset of all slots frees
    // nothing, so free slots can still hold a pair.
    for (int slot = 0; slot < slotCount; ++slot)
        meterRingsRelease(slot);
}

void meterClear(int slot)
{
    if (meterHistory[slot])
        zeroRings(*meterHistory[slot]);
    for (int channel = 0; channel < 2; ++channel)
        meterDisplay.meterShown[slot][channel] = meterDisplay.meterPeak[slot][channel] = meterSilent;
}

int meterLevel(int32_t entry, double fullScale)
{
    if (!(fullScale > 0))
        return meterSilent;
    const double level = 20 * std::log10((static_cast<double>(entry) + 1) / fullScale);
    if (!(level > meterSilent))
        return meterSilent;  // also an entry of -1, whose logarithm is minus infinity
    return level >= 1000 ? 1000 : static_cast<int>(level);
}
