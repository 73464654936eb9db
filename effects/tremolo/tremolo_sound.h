// The tremolo/autopan's buffer routine: an LFO of three shapes, a pure
// function of the host's frame position, scales both channels alike
// (tremolo) or in opposition (autopan).
#pragma once

#include <cmath>
#include <cstdint>

#include "samples.h"
#include "suitemath.h"

// The LFO shapes: period 2 pi, values in [-1, 1], in phase with the sine;
// each also for two angles at once.
inline double sineShape(double x) { return suiteSin(x); }
inline SuiteDouble2 sineShape(SuiteDouble2 x) { return suiteSin(x); }

inline double triangleShape(double x)
{
    const double y = x - 2 * suitePi * std::floor(x / (2 * suitePi));
    if (y <= suitePi / 2)
        return 2 * y / suitePi;
    if (y <= 3 * suitePi / 2)
        return 2 - 2 * y / suitePi;
    return 2 * y / suitePi - 4;
}
inline SuiteDouble2 triangleShape(SuiteDouble2 x) { return SuiteDouble2{triangleShape(x[0]), triangleShape(x[1])}; }

// A square with sloped edges: ten times the sine, limited to [-1, 1].
inline double squareLimit(double s) { return s > 1 ? 1 : (s < -1 ? -1 : s); }
inline double squareShape(double x) { return squareLimit(10 * suiteSin(x)); }
inline SuiteDouble2 squareShape(SuiteDouble2 x)
{
    const SuiteDouble2 s = 10 * suiteSin(x);
    return SuiteDouble2{squareLimit(s[0]), squareLimit(s[1])};
}

struct TremoloSettings {
    int modSpeed;     // stored units, as in TremoloParams
    int modDepth;
    int modFunction;
    int modMode;

    bool operator==(const TremoloSettings&) const = default;
};

struct TremoloInstance;  // tremolo_instance.h

// Rewrites `frames` interleaved stereo frames in place; `position` is the host
// frame of the first one. The instance keeps the constants of the setting.
void tremoloProcess16(TremoloInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const TremoloSettings& settings);
void tremoloProcess32(TremoloInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const TremoloSettings& settings);
