/*
 * Keeps the storage and the arithmetic behind the LED meters, without drawing anything itself.
 * Ring entries become whole dB levels through a lookup by host position, and a tick turns such a
 * level into the strip of rows to redraw while updating the shown and held levels. Those levels
 * persist in one shared table between ticks, so what was painted and what is stored must change
 * together.
 */
#include "saturation_meters.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
constexpr MeterDisplay silentDisplay()
{
    MeterDisplay d{};
    // Zero would mean 0 dB, a fully lit column, so the fields are filled with -40.
    for (int slot = 0; slot < slotCount; ++slot)
        for (int channel = 0; channel < 2; ++channel)
            d.meterShown[slot][channel] = d.meterPeak[slot][channel] = meterSilent;
    return d;
}

}  // namespace

void meterRingsZero(MeterRings& rings)
{
    for (uint32_t e = 0; e < meterEntries; ++e) {
        rings.left[e].store(0, std::memory_order_relaxed);
        rings.right[e].store(0, std::memory_order_relaxed);
    }
}

MeterDisplay meterDisplay = silentDisplay();

bool meterRingsAcquire(MeterRings*& rings)
{
    if (rings) {
        meterRingsZero(*rings);
        return true;
    }
    rings = new (std::nothrow) MeterRings();
    return rings != nullptr;
}

void meterRingsRelease(MeterRings*& rings)
{
    delete rings;
    rings = nullptr;
}

void meterShowSilence(int slot)
{
    for (int channel = 0; channel < 2; ++channel)
        meterDisplay.meterShown[slot][channel] = meterDisplay.meterPeak[slot][channel] = meterSilent;
}

void meterShowNothing(int slot)
{
    for (int channel = 0; channel < 2; ++channel)
        meterDisplay.meterShown[slot][channel] = meterSilent;
}

int meterLevel(int32_t entry, double fullScale)
{
    // The negated comparison also turns away NaN.
    if (!(fullScale > 0) || !std::isfinite(fullScale))
        return meterSilent;
    // The added 1 lets 32767 at a full scale of 32768 reach exactly 0 dB, and keeps an empty entry
    // off log10(0).
    const double ratio = (double(entry) + 1) / fullScale;
    if (!(ratio > 0))
        return meterSilent;
    const double dB = 20 * std::log10(ratio);
    if (dB <= meterSilent)
        return meterSilent;
    if (dB >= 0)
        return 0;
    // Truncation lifts -39.5 to -39, the lowest row.
    return static_cast<int>(dB);
}

std::array<int, 2> meterLevelsOf(const MeterRings* rings, uint32_t position, double fullScale)
{
    if (!rings)
        return {meterSilent, meterSilent};
    const uint32_t e = meterEntryOf(position);
    return {meterLevel(rings->left[e].load(std::memory_order_relaxed), fullScale),
            meterLevel(rings->right[e].load(std::memory_order_relaxed), fullScale)};
}

MeterRows meterColumnAdvance(int16_t& shown, int16_t& peak, int level)
{
    level = std::clamp<int>(level, meterSilent, 0);
    if (level > peak)
        peak = static_cast<int16_t>(level);
    MeterRows rows;
    if (level < shown) {
        // Falling: the rows from the shown level down to just above the new
        // one go dark, all but the held peak's.
        const int first = shown == peak ? shown - 1 : shown;
        // Falling from -10 to -15 with the peak at -10 darkens -11 to -14: top 55, height 20.
        rows = {false, meterRowTop(first), meterRowHeight * (first - level)};
    } else {
        // Rising or level: the rows from the new level down to the shown one
        // light (-40 has no row).
        const int last = std::max<int>(shown, meterSilent + 1);
        // Rising from -20 to -15 lights six rows, top 75 and height 30; staying at -40 gives
        // height 0.
        rows = {true, meterRowTop(level), meterRowHeight * std::max(0, level - last + 1)};
    }
    shown = static_cast<int16_t>(level);
    return rows;
}

MeterRows meterColumnReleasePeak(int16_t shown, int16_t& peak)
{
    MeterRows rows;
    // A peak at the shown level is the top of the lit column, not a lamp of its own.
    if (peak > meterSilent && peak > shown)
        rows = {false, meterRowTop(peak), meterRowHeight};
    // The next tick's level becomes the new held peak, even if lower.
    peak = meterSilent;
    return rows;
}

MeterRows meterAdvance(int slot, int channel, int level)
{
    return meterColumnAdvance(meterDisplay.meterShown[slot][channel], meterDisplay.meterPeak[slot][channel], level);
}

MeterRows meterReleasePeak(int slot, int channel)
{
    return meterColumnReleasePeak(meterDisplay.meterShown[slot][channel], meterDisplay.meterPeak[slot][channel]);
}
