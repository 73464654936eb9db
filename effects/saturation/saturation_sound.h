// The saturation effect's buffer routine: a hyperbolic-tangent soft-knee
// limiter (tape: both half-waves; tube: positive half-waves only) followed
// by an output gain, metering peaks into the slot's rings on the way.
#pragma once

#include <cstdint>

#include "samples.h"
#include "saturation_fast.h"
#include "saturation_meters.h"
#include "saturation_params.h"
#include "saturation_table.h"

// What buffers and meters measure against: the full scale of the latest
// FXBegProcess, or before the first one that of the buffer's own width.
inline double fullScaleInUse(double latest, uint32_t bytesPerSample)
{
    return latest != 0 ? latest : fullScaleFor(bytesPerSample);
}

// What the curve of a setting depends on: the stored values that shape it
// and the full scale.
struct SaturationKey {
    int satThreshold, satDrive, satType, outVolume;
    double fullScale;

    bool operator==(const SaturationKey&) const = default;
};

inline SaturationKey saturationKeyOf(const SaturationSettings& s, double fullScale)
{
    return {s.satThreshold, s.satDrive, s.satType, s.outVolume, fullScale};
}

// The curve and gain of a key, and what the fast paths make of them.
SaturationShape saturationShapeFor(const SaturationKey& key);

// Rewrites `frames` interleaved stereo frames in place through the curve of
// the setting (bypassed: only meters them); `position` is the host frame of
// the first one. `meters` may be null: the buffer is then processed
// unmetered. `table` may be null too: each sample is then computed afresh;
// the results it knows are the curve's.
void saturationProcess16(int16_t* samples, uint32_t frames, uint32_t position, const SaturationSettings& settings,
                         const SaturationShape& shape, MeterRings* meters, CurveTable* table);
void saturationProcess32(int32_t* samples, uint32_t frames, uint32_t position, const SaturationSettings& settings,
                         const SaturationShape& shape, MeterRings* meters);
