// One saturation: its two meter rings and its table of 16-bit results, and
// its buffer with the parameters of a record.
#pragma once

#include <array>
#include <cstdint>

#include "effectengine.h"
#include "prepared.h"
#include "saturation_meters.h"
#include "saturation_sound.h"
#include "saturation_table.h"

// Either pointer may be null: without rings the buffer is processed
// unmetered, without a table each sample is computed afresh. The table
// holds the results of the curve that `shape` holds.
struct SaturationInstance {
    MeterRings* meters = nullptr;
    CurveTable* table = nullptr;
    Prepared<SaturationKey, SaturationShape> shape;
};

// A bypassed instance only meters the buffer.
void saturationRun(SaturationInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                   const InstanceContext& context);

// Rewrites `frames` interleaved stereo frames in place with `settings` at
// `fullScale`, through the instance's curve, table and rings; `position`
// is the host frame of the first one.
void saturationProcessWith(SaturationInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                           double fullScale, const SaturationSettings& settings);
void saturationProcessWith(SaturationInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                           double fullScale, const SaturationSettings& settings);

// What the panel and processing do to a slot's meters.
// Empties the slot's rings and puts its shown and held levels at silence.
void meterClear(int slot);
// The levels, left and right, of the slot's entry for host position
// `position`; a slot without rings, or no slot, shows nothing.
std::array<int, 2> meterLevelsAt(int slot, uint32_t position, double fullScale);
