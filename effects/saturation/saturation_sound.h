// The saturation effect's buffer routine: a hyperbolic-tangent soft-knee
// limiter (tape: both half-waves; tube: positive half-waves only) followed
// by an output gain, metering peaks into the slot's rings on the way.
#pragma once

#include <cstdint>

#include "samples.h"
#include "saturation_fast.h"
#include "saturation_meters.h"
#include "saturation_table.h"

// What buffers and meters measure against: the full scale of the latest
// FXBegProcess, or before the first one that of the buffer's own width.
inline double fullScaleInUse(double latest, uint32_t bytesPerSample)
{
    return latest != 0 ? latest : fullScaleFor(bytesPerSample);
}

struct SaturationSettings {
    int satThreshold;  // stored units, as in SaturationParams
    int satDrive;
    int satType;
    int meterPoint;
    int outVolume;
    int bypass;
};

// The curve of the last setting an instance's buffers used, kept so that
// they derive it again only when the setting or the full scale changes.
struct SaturationShapeCache {
    bool kept = false;
    int satThreshold = 0, satDrive = 0, satType = 0, outVolume = 0;
    double fullScale = 0;
    SaturationShape shape{};
};

// Rewrites `frames` interleaved stereo frames in place (bypassed: only
// meters them); `position` is the host frame of the first one. `meters` may
// be null: the buffer is then processed unmetered. `table` may be null too:
// each sample is then computed afresh; and `cache`: the curve is then
// derived for this buffer alone.
void saturationProcess16(int16_t* samples, uint32_t frames, uint32_t position, double fullScale,
                         const SaturationSettings& settings, MeterRings* meters, CurveTable* table = nullptr,
                         SaturationShapeCache* cache = nullptr);
void saturationProcess32(int32_t* samples, uint32_t frames, uint32_t position, double fullScale,
                         const SaturationSettings& settings, MeterRings* meters, SaturationShapeCache* cache = nullptr);
