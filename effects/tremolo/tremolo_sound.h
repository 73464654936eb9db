// The tremolo/autopan's buffer routine: an LFO of three shapes, a pure
// function of the host's frame position, scales both channels alike
// (tremolo) or in opposition (autopan).
#pragma once

#include <cmath>
#include <cstdint>

#include "kernelpath.h"
#include "samples.h"
#include "suitemath.h"
#include "tremolo_fast.h"
#include "tremolo_params.h"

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

// At the angle x + phase: the sine and the square's sine by the angle sum
// (an offset of 0 is the sine of x itself), the triangle at the sum.
inline double sineShape(double x, const LfoPhase& p)
{
    return p.angle == 0 ? suiteSin(x) : suiteSin(x) * p.cosOf + suiteCos(x) * p.sinOf;
}
inline SuiteDouble2 sineShape(SuiteDouble2 x, const LfoPhase& p)
{
    return p.angle == 0 ? suiteSin(x) : suiteSin(x) * p.cosOf + suiteCos(x) * p.sinOf;
}
inline double triangleShape(double x, const LfoPhase& p) { return triangleShape(x + p.angle); }
inline SuiteDouble2 triangleShape(SuiteDouble2 x, const LfoPhase& p) { return triangleShape(x + p.angle); }
inline double squareShape(double x, const LfoPhase& p) { return squareLimit(10 * sineShape(x, p)); }
inline SuiteDouble2 squareShape(SuiteDouble2 x, const LfoPhase& p)
{
    const SuiteDouble2 s = 10 * sineShape(x, p);
    return SuiteDouble2{squareLimit(s[0]), squareLimit(s[1])};
}

// What the constants of the sound depend on.
struct TremoloKey {
    TremoloSettings settings;
    uint32_t sampleRate;  // above 0
    KernelPath path;
    double phase = 0;  // the LFO's phase offset, within [-pi, pi]

    bool operator==(const TremoloKey&) const = default;
};

// The constants of a key: those the exact routine uses, and the fast
// paths' own.
TremoloShape tremoloShapeFor(const TremoloKey& key);

// The LFO's angle per frame for a setting at a rate above 0.
double tremoloAnglePerFrame(const TremoloSettings& settings, uint32_t sampleRate);

// Rewrites `frames` interleaved stereo frames in place with the constants
// of a setting, on `path` (the one they were made for); `position` is the
// host frame of the first one. For int16_t and int32_t samples.
template <class Sample>
void tremoloProcess(const TremoloShape& shape, KernelPath path, Sample* samples, uint32_t frames, uint32_t position);
