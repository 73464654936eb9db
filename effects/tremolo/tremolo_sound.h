// The tremolo/autopan's buffer routine: an LFO of three shapes, a pure
// function of the host's frame position, scales both channels alike
// (tremolo) or in opposition (autopan).
#pragma once

#include <cmath>
#include <cstdint>

#include "samples.h"

// The LFO shapes: period 2 pi, values in [-1, 1], in phase with the sine.
inline double sineShape(double x) { return std::sin(x); }

inline double triangleShape(double x)
{
    const double y = x - 2 * suitePi * std::floor(x / (2 * suitePi));
    if (y <= suitePi / 2)
        return 2 * y / suitePi;
    if (y <= 3 * suitePi / 2)
        return 2 - 2 * y / suitePi;
    return 2 * y / suitePi - 4;
}

// A square with sloped edges: ten times the sine, limited to [-1, 1].
inline double squareShape(double x)
{
    const double s = 10 * std::sin(x);
    return s > 1 ? 1 : (s < -1 ? -1 : s);
}

struct TremoloSettings {
    int modSpeed;     // stored units, as in TremoloParams
    int modDepth;
    int modFunction;
    int modMode;
};

// Rewrites `frames` interleaved stereo frames in place; `position` is the host
// frame of the first one.
void tremoloProcess16(int16_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const TremoloSettings& settings);
void tremoloProcess32(int32_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const TremoloSettings& settings);
