// The tremolo's fast paths: the sine and the square with the fast sine in
// lanes, every sample checked against the kernel's bound and computed
// again exactly where the bound leaves its integer in doubt; the triangle in
// lanes with the exact routine's own operations. They write exactly what
// the exact routine writes.
#pragma once

#include <cstdint>

#include "kernelpath.h"

// The constants of the sound for one setting, rate and path: those
// tremoloFrames computes, and the fast path's own.
struct TremoloShape {
    double A, B, norm;  // depth, angle per frame, 1 + A
    double inverseNorm;
    double troughGain;  // (1 - A) / norm: the square's gain on its trough (the right one on its crest)
    double cosOfStep, sinOfStep;  // the exact kernels' cosine and sine of B times the path's lanes
    int function;  // modSine, modTriangle or modSquare
    bool autopan;
    // The LFO's phase offset, and its cosine and sine: the angle of frame n is
    // B n + phase, the sine and the square's sine taken by the angle sum
    // sin(B n) cos(phase) + cos(B n) sin(phase), the triangle's angle as
    // the sum B n + phase. An offset of 0 leaves every angle B n exactly.
    double phase = 0, cosOfPhase = 1, sinOfPhase = 0;
};

// Whether the fast paths can take frames up to host position `last`: every
// angle within the fast sine's range (and the triangle's exact floor), the
// phase included.
bool tremoloFastPathTakes(const TremoloShape& shape, uint32_t last);

// A frame's two gains exactly as the exact routine computes them.
void tremoloExactGains(const TremoloShape& shape, double n, double& left, double& right);

// Rewrite `frames` interleaved stereo frames in place, frames that do not
// wrap past 2^32: two lanes of SSE2, or four of AVX2 (call only where
// machineHasAvx2()).
void tremoloFastSse2(int16_t* samples, uint32_t frames, uint32_t position, const TremoloShape& shape);
void tremoloFastSse2(int32_t* samples, uint32_t frames, uint32_t position, const TremoloShape& shape);
void tremoloFastAvx2(int16_t* samples, uint32_t frames, uint32_t position, const TremoloShape& shape);
void tremoloFastAvx2(int32_t* samples, uint32_t frames, uint32_t position, const TremoloShape& shape);
inline constexpr FastRoutine<uint32_t, uint32_t, const TremoloShape&> tremoloFastRoutine = {
    .sse2For16 = tremoloFastSse2,
    .sse2For32 = tremoloFastSse2,
    .avx2For16 = tremoloFastAvx2,
    .avx2For32 = tremoloFastAvx2,
};
