// Per-slot peak histories keyed to the host's timeline: for each channel a
// ring of 1200 entries, one per block of 2048 frames, each holding the
// largest magnitude measured in that block during the current pass. The
// panel's timer reads the entry of the playback position while the buffer
// routine writes the entries of the processing position, so each entry is a
// 32-bit word read and written whole, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "slots.h"

inline constexpr uint32_t meterEntries = 1200;
inline constexpr uint32_t meterBlockFrames = 2048;

using MeterEntry = std::atomic<int32_t>;
static_assert(sizeof(MeterEntry) == 4 && MeterEntry::is_always_lock_free);

struct MeterRings {
    MeterEntry left[meterEntries];
    MeterEntry right[meterEntries];
};

// A slot's rings, or null while it has none.
extern MeterRings* meterHistory[slotCount];

// Levels in whole dB that the panel's meter shows and holds, per slot, left
// and right; -40 lights nothing.
inline constexpr int16_t meterSilent = -40;
struct MeterDisplay {
    int16_t meterShown[slotCount][2];
    int16_t meterPeak[slotCount][2];
};
extern MeterDisplay meterDisplay;

// Gives the slot one pair of zero-filled rings, reusing a pair it owns.
void meterRingsAcquire(int slot);
void meterRingsRelease(int slot);
void meterRingsReleaseAll();
// Empties the slot's rings and puts its shown and held levels at silence.
void meterClear(int slot);

// The entry of host position p; positions wrap modulo 2^32.
inline uint32_t meterEntryOf(uint32_t position) { return position / meterBlockFrames % meterEntries; }
inline bool meterBlockStarts(uint32_t position) { return position % meterBlockFrames == 0; }

// The whole-dB level an entry shows: 20 log10((entry + 1) / full scale),
// truncated toward zero, -40 at the least. Above 0 dB it stays above 0 (the
// meter lights its whole column). A full scale of 0 shows silence.
int meterLevel(int32_t entry, double fullScale);

// Plain compare-and-store: the buffer routine is the only writer.
inline void meterRaise(MeterEntry& entry, int32_t magnitude)
{
    if (magnitude > entry.load(std::memory_order_relaxed))
        entry.store(magnitude, std::memory_order_relaxed);
}
