// The ring modulator's fast paths: the carrier (and the LFO that sweeps it)
// with the fast sine in lanes, every sample checked against the kernel's
// bound and computed again exactly where the bound leaves its integer in
// doubt. They write exactly what the exact routine writes.
#pragma once

#include <cstdint>

#include "kernelpath.h"

#include "suitemath.h"

// The constants of the sound (as in ringmodProcess): the carrier's and the
// LFO's angle per frame, the sweep's index (0: no sweep) and the depth;
// for a fast path, the cosine and sine of its lanes' count times wL, the
// step of its LFO walk (the exact kernels', so costly to make for every
// buffer).
struct RingmodShape {
    double wC, wL, K, d;
    double lfoStepCos, lfoStepSin;
    // Phase offsets: the carrier's phase at frame n is wC n + carrierPhase
    // - K sin(wL n + lfo.angle), the LFO's sine taken by the angle sum
    // sin(wL n) cos + cos(wL n) sin. Offsets of 0 leave the phase exactly
    // wC n - K sin(wL n).
    double carrierPhase = 0;
    LfoPhase lfo = {};
};

// Whether the fast paths can take frames [position, position + frames) of
// samples of `bytes` bytes: every phase within the fast sine's range, and a
// bound small enough that few samples are left in doubt (a large LFO index
// magnifies the LFO's error).
bool ringmodFastPathPays(const RingmodShape& shape, uint32_t position, uint32_t frames, int bytes);

// The LFO walk's step for two lanes of SSE2, or four of AVX2.
void ringmodStepSse2(RingmodShape& shape);
void ringmodStepAvx2(RingmodShape& shape);

// Rewrite `frames` interleaved stereo frames in place, frames that do not
// wrap past 2^32 (`position` + frames - 1 < 2^32): two lanes of SSE2, or four
// of AVX2 (call only where machineHasAvx2()), with the step of that path.
void ringmodFastSse2(int16_t* samples, uint32_t frames, uint32_t position, const RingmodShape& shape);
void ringmodFastSse2(int32_t* samples, uint32_t frames, uint32_t position, const RingmodShape& shape);
void ringmodFastAvx2(int16_t* samples, uint32_t frames, uint32_t position, const RingmodShape& shape);
void ringmodFastAvx2(int32_t* samples, uint32_t frames, uint32_t position, const RingmodShape& shape);
inline constexpr FastRoutine<uint32_t, uint32_t, const RingmodShape&> ringmodFastRoutine = {
    .sse2For16 = ringmodFastSse2,
    .sse2For32 = ringmodFastSse2,
    .avx2For16 = ringmodFastAvx2,
    .avx2For32 = ringmodFastAvx2,
};
