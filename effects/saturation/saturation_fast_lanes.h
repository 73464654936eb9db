// The 32-bit fast path written once for both lane widths; each of
// saturation_fast_sse2.cpp and saturation_fast_avx2.cpp instantiates it.
#pragma once

#include "fastmath.h"
#include "saturation_curve.h"
#include "saturation_fast.h"

namespace {

// The error a bent sample's product can carry, beyond its own size times
// the rounding term below: the tanh bound against the exact kernel, times
// the curve's 1/|k| and the gain.
inline constexpr double tanhAgainstExact = fastTanhBound + 0x1p-53;
// The exact path rounds t/k, T + t/k and its product with G; the fast path
// t (1/k) in two roundings, then the same two: at most 7 units of 2^-53 of
// the product, which 2^-48 of it covers with room for the rounding of z +-
// delta itself.
inline constexpr double productRounding = 0x1p-48;

// The tanh's share of a bent product's doubt, per half-wave (a knee of
// either sign bends alike: tanh(u)/k = tanh(|u|)/|k| for u of k's sign).
inline double upperTanhDoubt(const SaturationShape& s) { return s.G * (tanhAgainstExact / __builtin_fabs(s.k)) * (1 + 0x1p-40); }
inline double lowerTanhDoubt(const SaturationShape& s) { return s.G * (tanhAgainstExact / __builtin_fabs(s.k2)) * (1 + 0x1p-40); }
// The whole doubt, the rounding of the product taken at its largest: a
// bent half-wave's |T + t/k| G is at most (T + 1/|k|) G, as |t| <= 1.
inline double upperDoubt(const SaturationShape& s)
{
    return upperTanhDoubt(s) + s.G * (s.T + __builtin_fabs(1 / s.k)) * productRounding * (1 + 0x1p-40);
}
inline double lowerDoubt(const SaturationShape& s)
{
    return lowerTanhDoubt(s) + s.G * (s.T + __builtin_fabs(1 / s.k2)) * productRounding * (1 + 0x1p-40);
}

// b where the mask is clear; where it is set, the value whose bits differ
// from b's by `bitsToA` (a ^ b of two constants).
template <class V>
[[gnu::always_inline]] inline V chosen(V mask, V b, V bitsToA)
{
    using M = BitsOf<V>;
    return (V)((M)b ^ ((M)mask & (M)bitsToA));
}

template <class V>
[[gnu::always_inline]] inline V bitsBetween(double a, double b)
{
    using M = BitsOf<V>;
    return (V)((M)splat<V>(a) ^ (M)splat<V>(b));
}

// Blocks of samples in two loops: the curve into doubles, then the test
// and the stores. Each loop is short enough for the processor to overlap
// many of its iterations; one long loop would wait on the tanh's latency.
//
// A bent sample is knee + tanh(a) scale with a = (x - knee) slope: the
// upper half-wave's knee T, slope |k| and scale 1/|k|, the lower one's -T,
// -|k2| and -1/|k2|, so that a >= 0 and tanh(a) is the magnitude of the
// exact path's tanh; the products are bit for bit those of T + t (1/k) and
// -T + t (1/k2), rounding being symmetric in sign.
template <class V>
void shapeInLanes(int32_t* samples, uint32_t frames, const SaturationShape& s)
{
    constexpr int N = laneCount<V>;
    constexpr uint32_t blockSamples = 256;
    constexpr double lowest = -2147483648.0, highest = 2147483647.0;
    const Curve curve{s.T, s.k, s.k2, s.tape};
    const V T = splat<V>(s.T), G = splat<V>(s.G);
    const double slope = __builtin_fabs(s.k), slope2 = -__builtin_fabs(s.k2);
    const double scale = __builtin_fabs(s.inverseK), scale2 = -__builtin_fabs(s.inverseK2);
    const V lowerKnee = splat<V>(-s.T), lowerSlope = splat<V>(slope2), lowerScale = splat<V>(scale2);
    const V toUpperKnee = bitsBetween<V>(s.T, -s.T), toUpperSlope = bitsBetween<V>(slope, slope2);
    const V toUpperScale = bitsBetween<V>(scale, scale2);
    const V lowerDoubt = splat<V>(s.doubtLower), toUpperDoubt = bitsBetween<V>(s.doubtUpper, s.doubtLower);
    // Tube bends no negative half-wave: no sample lies below -infinity.
    const V lowerBend = splat<V>(s.tape ? -s.T : -__builtin_inf());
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
            const V bent = either(upper, below(x, lowerBend));
            if (laneBits(bent) == 0) {  // the same product as the exact path's
                storeLanes<V>(block + N * v, truncatedHeldLanes(x * G, lowest, highest));
                continue;
            }
            const V knee = chosen(upper, lowerKnee, toUpperKnee);
            const V t = fastTanhOfMagnitude((x - knee) * chosen(upper, lowerSlope, toUpperSlope));
            shaped[bentCount] = select(bent, knee + t * chosen(upper, lowerScale, toUpperScale), x) * G;
            doubts[bentCount] = (V)((BitsOf<V>)bent & (BitsOf<V>)chosen(upper, lowerDoubt, toUpperDoubt));
            bentVectors[bentCount++] = v;
        }
        // Where z - doubt and z + doubt truncate alike, z does too.
        for (uint32_t b = 0; b < bentCount; ++b) {
            const V z = shaped[b], doubt = doubts[b];
            const __m128i low = truncatedHeldLanes(z - doubt, lowest, highest);
            const int certain = equalIntegerLanes<V>(low, truncatedHeldLanes(z + doubt, lowest, highest));
            int32_t* const out = block + N * bentVectors[b];
            if (certain == (1 << N) - 1) {
                storeLanes<V>(out, low);
                continue;
            }
            const V x = loadLanes<V>(out);
            storeLanes<V>(out, low);
            for (int lane = 0; lane < N; ++lane)
                if (!(certain & (1 << lane)))
                    out[lane] = shapedSample(curve, s.G, static_cast<int32_t>(x[lane]));
        }
    }
    for (uint32_t i = count; i < 2 * frames; ++i)
        samples[i] = shapedSample(curve, s.G, samples[i]);
}

}  // namespace
