// The 32-bit fast path written once for both lane widths; each of
// saturation_fast_sse2.cpp and saturation_fast_avx2.cpp instantiates it.
#pragma once

#include "fastmath.h"
#include "saturation_curve.h"
#include "saturation_fast.h"

namespace {

// The error a bent sample's product can carry, beyond its own size times
// the rounding term below: the tanh bound against the exact kernel, times
// the curve's 1/k and the gain.
inline constexpr double tanhAgainstExact = fastTanhBound + 0x1p-53;
// The exact path rounds t/k, T + t/k and its product with G; the fast path
// t (1/k) in two roundings, then the same two: at most 7 units of 2^-53 of
// the product, which 2^-48 of it covers with room for the rounding of z +-
// delta itself.
inline constexpr double productRounding = 0x1p-48;

inline double upperDoubt(const SaturationShape& s) { return s.G * (tanhAgainstExact / s.k) * (1 + 0x1p-40); }
inline double lowerDoubt(const SaturationShape& s) { return s.G * (tanhAgainstExact / s.k2) * (1 + 0x1p-40); }

// Blocks of samples in two loops: the curve into doubles, then the test
// and the stores. Each loop is short enough for the processor to overlap
// many of its iterations; one long loop would wait on the tanh's latency.
template <class V>
void shapeInLanes(int32_t* samples, uint32_t frames, const SaturationShape& s)
{
    constexpr int N = laneCount<V>;
    constexpr uint32_t blockSamples = 256;
    constexpr double lowest = -2147483648.0, highest = 2147483647.0;
    const Curve curve{s.T, s.k, s.k2, s.tape};
    const V T = splat<V>(s.T), minusT = splat<V>(-s.T), k = splat<V>(s.k), k2 = splat<V>(s.k2), G = splat<V>(s.G);
    const V inverseK = splat<V>(1 / s.k), inverseK2 = splat<V>(1 / s.k2);
    const V doubtUpper = splat<V>(upperDoubt(s)), doubtLower = splat<V>(lowerDoubt(s));
    // Tube bends no negative half-wave: no sample lies below -infinity.
    const V lowerKnee = splat<V>(s.tape ? -s.T : -__builtin_inf());
    const uint32_t count = 2 * frames - (2 * frames) % N;
    V shaped[blockSamples / N], doubts[blockSamples / N];
    uint32_t bentVectors[blockSamples / N];
    for (uint32_t first = 0; first < count; first += blockSamples) {
        const uint32_t vectors = (count - first < blockSamples ? count - first : blockSamples) / N;
        int32_t* const block = samples + first;
        uint32_t bentCount = 0;
        for (uint32_t v = 0; v < vectors; ++v) {
            const V x = loadLanes<V>(block + N * v);
            const V upper = above(x, T);
            const V lower = below(x, lowerKnee);
            const V bent = either(upper, lower);
            if (laneBits(bent) == 0) {  // the same product as the exact path's
                storeLanes<V>(block + N * v, truncatedLanes(x * G, lowest, highest));
                continue;
            }
            const V t = fastTanh(select(upper, (x - T) * k, (x + T) * k2));
            const V z = select(upper, T + t * inverseK, select(lower, minusT + t * inverseK2, x)) * G;
            shaped[bentCount] = z;
            doubts[bentCount] = select(bent, select(upper, doubtUpper, doubtLower) + absOf(z) * productRounding, V{});
            bentVectors[bentCount++] = v;
        }
        for (uint32_t b = 0; b < bentCount; ++b) {
            const V z = shaped[b], doubt = doubts[b];
            const int certain = sameTruncation(z - doubt, z + doubt, lowest, highest);
            int32_t* const out = block + N * bentVectors[b];
            if (certain == (1 << N) - 1) {
                storeLanes<V>(out, truncatedLanes(z, lowest, highest));
                continue;
            }
            const V x = loadLanes<V>(out);
            storeLanes<V>(out, truncatedLanes(z, lowest, highest));
            for (int lane = 0; lane < N; ++lane)
                if (!(certain & (1 << lane)))
                    out[lane] = shapedSample(curve, s.G, static_cast<int32_t>(x[lane]));
        }
    }
    for (uint32_t i = count; i < 2 * frames; ++i)
        samples[i] = shapedSample(curve, s.G, samples[i]);
}

}  // namespace
