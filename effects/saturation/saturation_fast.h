// The fast paths of 32-bit buffers: the curve with the fast tanh in lanes,
// every bent sample checked against the kernel's bound and computed again
// exactly where the bound leaves its integer in doubt. They write exactly
// what the exact routine writes.
#pragma once

#include <cstdint>

// One setting of the curve and the gain (as in Curve and Shaper), and what
// the fast paths make of it.
struct SaturationShape {
    double T, k, k2, G;
    bool tape;
    double inverseK, inverseK2;      // the factors the fast paths use for 1/k and 1/k2
    double doubtUpper, doubtLower;   // how far a bent product can lie from the exact one, per half-wave
    // Whether the fast paths can help with this setting: with a very soft
    // knee (drive near 0) the bound, magnified by 1/k, would leave most
    // bent samples in doubt.
    bool fastPays;
};

// The shape of threshold T, knee k (the negative half-wave's is 0.99 k),
// gain G and curve.
SaturationShape saturationShapeOf(double T, double k, double G, bool tape);

// The largest magnitudes of a run of frames, left and right, as a meter
// keeps them (|INT32_MIN| held to INT32_MAX).
struct StereoPeaks {
    int32_t left = 0;
    int32_t right = 0;
};

// Rewrites `frames` interleaved stereo frames in place, as the exact curve
// and gain would, and returns the peaks they had: two lanes of SSE2, or
// four of AVX2 (call only where machineHasAvx2()).
StereoPeaks saturationShapeSse2(int32_t* samples, uint32_t frames, const SaturationShape& shape);
StereoPeaks saturationShapeAvx2(int32_t* samples, uint32_t frames, const SaturationShape& shape);
