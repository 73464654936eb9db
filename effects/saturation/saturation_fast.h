// The fast paths of 32-bit buffers: the curve with the fast tanh in lanes,
// every bent sample checked against the kernel's bound and computed again
// exactly where the bound leaves its integer in doubt. They write exactly
// what the exact routine writes.
#pragma once

#include <cstdint>

// One setting of the curve and the gain (as in Curve and Shaper).
struct SaturationShape {
    double T, k, k2, G;
    bool tape;
};

// Whether the fast paths can help with this setting: with a very soft knee
// (drive near 0) the bound, magnified by 1/k, would leave most bent samples
// in doubt.
bool saturationFastPathPays(const SaturationShape& shape);

// Rewrites `frames` interleaved stereo frames in place, as the exact curve
// and gain would: two lanes of SSE2, or four of AVX2 (call only where
// machineHasAvx2()).
void saturationShapeSse2(int32_t* samples, uint32_t frames, const SaturationShape& shape);
void saturationShapeAvx2(int32_t* samples, uint32_t frames, const SaturationShape& shape);
