// Per-slot peak histories keyed to the host's timeline: for each channel a
// ring of 1200 entries, one per block of 2048 frames, each holding the
// largest magnitude measured in that block during the current pass. The
// panel's timer reads the entry of the playback position while the buffer
// routine writes the entries of the processing position, so each entry is a
// 32-bit word read and written whole, without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "slots.h"

inline constexpr uint32_t meterEntries = 1200;
inline constexpr uint32_t meterBlockFrames = 2048;

using MeterEntry = std::atomic<int32_t>;
static_assert(sizeof(MeterEntry) == 4 && MeterEntry::is_always_lock_free);

// Lines of their own: each instance's rings are written by its own thread.
struct alignas(64) MeterRings {
    MeterEntry left[meterEntries];
    MeterEntry right[meterEntries];
};

// Levels in whole dB that the panel's meter shows and holds, per slot, left
// and right; -40 lights nothing.
inline constexpr int16_t meterSilent = -40;
struct MeterDisplay {
    int16_t meterShown[slotCount][2];
    int16_t meterPeak[slotCount][2];
};
extern MeterDisplay meterDisplay;

// Gives `rings` one pair of zero-filled rings, reusing a pair it holds;
// false when memory fails (it is then null).
bool meterRingsAcquire(MeterRings*& rings);
void meterRingsRelease(MeterRings*& rings);
void meterRingsZero(MeterRings& rings);
// The slot's shown and held levels at silence.
void meterShowSilence(int slot);
// The slot's columns show nothing, so that the next tick relights them from
// the bottom; held peaks stay.
void meterShowNothing(int slot);

// The entry of host position p; positions wrap modulo 2^32.
inline uint32_t meterEntryOf(uint32_t position) { return position / meterBlockFrames % meterEntries; }
inline bool meterBlockStarts(uint32_t position) { return position % meterBlockFrames == 0; }

// Plain compare-and-store: the buffer routine is the only writer.
inline void meterRaise(MeterEntry& entry, int32_t magnitude)
{
    if (magnitude > entry.load(std::memory_order_relaxed))
        entry.store(magnitude, std::memory_order_relaxed);
}

// The level in whole dB that an entry shows, 20 log10((entry + 1) / fullScale)
// truncated toward zero, from -40 (nothing lit) to 0. Above 0 dB the meter
// has no rows, so such a peak lights the whole column; without a full scale
// nothing shows.
int meterLevel(int32_t entry, double fullScale);
// The levels, left and right, of the rings' entry for host position
// `position`; without rings nothing shows.
std::array<int, 2> meterLevelsOf(const MeterRings* rings, uint32_t position, double fullScale);

// Rows of one meter column to redraw, in the lit strip's pixels: the row of
// level d (0 to -39) is the 5 pixels from -5 d.
struct MeterRows {
    bool lit = false;  // from the lit strip, else dark from the face
    int top = 0;
    int height = 0;    // 0 redraws nothing
};
inline constexpr int meterRowHeight = 5;
inline constexpr int meterRowTop(int level) { return -meterRowHeight * level; }

// The meter's two repeating ticks: the columns move to the level heard, and
// both held peaks are put out together whenever they were reached.
inline constexpr unsigned meterTickMs = 50;
inline constexpr unsigned peakHoldMs = 2500;

// A meter tick for one column: the held peak rises to `level`, the column
// moves from its shown level to `level` (a fall keeps the row of a peak it
// falls from), and `level` becomes the shown one.
MeterRows meterColumnAdvance(int16_t& shown, int16_t& peak, int level);
// The peak-hold tick for one column: the held peak is forgotten, and its
// row goes dark where it lies above the shown level.
MeterRows meterColumnReleasePeak(int16_t shown, int16_t& peak);
// The same for the panel slot's columns (0 left, 1 right).
MeterRows meterAdvance(int slot, int channel, int level);
MeterRows meterReleasePeak(int slot, int channel);
