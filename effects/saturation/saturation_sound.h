// The saturation effect's buffer routine: a hyperbolic-tangent soft-knee
// limiter (tape: both half-waves; tube: positive half-waves only) followed
// by an output gain, metering peaks into the slot's rings on the way.
#pragma once

#include <cstdint>

#include "saturation_fast.h"
#include "saturation_meters.h"
#include "saturation_table.h"

// The sample value that stands for 0 dB, set by FXBegProcess from the
// sample width; 0 until then.
extern double fullScale;

// 16-bit buffers hold 16-bit audio; 32-bit buffers hold 24-bit audio.
constexpr double fullScaleFor(uint32_t bytesPerSample) { return bytesPerSample == 2 ? 32768.0 : 8388608.0; }
// What buffers and meters measure against: before the first FXBegProcess
// there is no full scale yet, and the one of the buffer's own width stands in.
inline double fullScaleInUse(uint32_t bytesPerSample)
{
    return fullScale != 0 ? fullScale : fullScaleFor(bytesPerSample);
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
