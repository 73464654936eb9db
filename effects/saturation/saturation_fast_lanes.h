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
inline double upperTanhDoubt(const SaturationShape& s)
{
    return s.G * (tanhAgainstExact / __builtin_fabs(s.k)) * (1 + 0x1p-40);
}
inline double lowerTanhDoubt(const SaturationShape& s)
{
    return s.G * (tanhAgainstExact / __builtin_fabs(s.k2)) * (1 + 0x1p-40);
}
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

// Blocks of samples in three loops: the tanh's argument reduced (and the
// input's peaks), then the tanh, then the curve, the test and the stores.
// Each loop's chain of latencies is short enough for the processor to
// overlap many of its iterations; one long loop would wait on the chain.
//
// A bent sample x is +-(T + tanh(a) scale) G with a = (|x| - T) slope: the
// upper half-wave's slope |k| and scale 1/|k|, the lower one's |k2| and
// 1/|k2|, and x's sign. So a >= 0 and tanh(a) is the magnitude of the
// exact path's tanh, and the results are bit for bit those of (T + t (1/k))
// G and (-T + t (1/k2)) G: rounding is symmetric in sign.
template <class V>
StereoPeaks shapeInLanes(int32_t* samples, uint32_t frames, const SaturationShape& s)
{
    using M = BitsOf<V>;
    constexpr int N = laneCount<V>;
    constexpr uint32_t blockSamples = 256;
    const Curve curve{s.T, s.k, s.k2, s.tape};
    const V T = splat<V>(s.T), G = splat<V>(s.G), signBit = splat<V>(-0.0);
    const double slope = __builtin_fabs(s.k), slope2 = __builtin_fabs(s.k2);
    const double scale = __builtin_fabs(s.inverseK), scale2 = __builtin_fabs(s.inverseK2);
    const V lowerSlope = splat<V>(slope2), toUpperSlope = bitsBetween<V>(slope, slope2);
    const V lowerScale = splat<V>(scale2), toUpperScale = bitsBetween<V>(scale, scale2);
    const V lowerDoubt = splat<V>(s.doubtLower), toUpperDoubt = bitsBetween<V>(s.doubtUpper, s.doubtLower);
    // Tube bends no negative half-wave: no sample lies below -infinity.
    const V lowerBend = splat<V>(s.tape ? -s.T : -__builtin_inf());
    const uint32_t count = 2 * frames - (2 * frames) % N;
    V tanhs[blockSamples / N], scales[blockSamples / N];  // the reduced argument, then its tanh, in tanhs
    uint8_t bentLanes[blockSamples / N];
    V inputPeak{};  // left in the even lanes, right in the odd ones
    for (uint32_t first = 0; first < count; first += blockSamples) {
        const uint32_t vectors = (count - first < blockSamples ? count - first : blockSamples) / N;
        int32_t* const block = samples + first;
        for (uint32_t v = 0; v < vectors; ++v) {
            const V x = loadLanes<V>(block + N * v);
            const V magnitudeOfX = absOf(x);
            inputPeak = greaterOf(inputPeak, magnitudeOfX);
            const V upper = above(x, T);
            bentLanes[v] = static_cast<uint8_t>(laneBits(either(upper, below(x, lowerBend))));
            const ReducedTanh<V> reduced =
                fastTanhReduced((magnitudeOfX - T) * chosen(upper, lowerSlope, toUpperSlope));
            tanhs[v] = reduced.r;
            scales[v] = reduced.twoToM;
        }
        for (uint32_t v = 0; v < vectors; ++v)
            if (bentLanes[v] != 0)
                tanhs[v] = fastTanhOfReduced(ReducedTanh<V>{tanhs[v], scales[v]});
        for (uint32_t v = 0; v < vectors; ++v) {
            int32_t* const out = block + N * v;
            const V x = loadLanes<V>(out);
            if (bentLanes[v] == 0) {  // the same product as the exact path's
                storeLanes<V>(out, truncatedNumbers<int32_t>(x * G));
                continue;
            }
            const V upper = above(x, T);
            const V bent = either(upper, below(x, lowerBend));
            const V magnitude = T + tanhs[v] * chosen(upper, lowerScale, toUpperScale);
            const V z = select(bent, (V)((M)magnitude | ((M)x & (M)signBit)), x) * G;
            const V doubt = (V)((M)bent & (M)chosen(upper, lowerDoubt, toUpperDoubt));
            // Where z - doubt and z + doubt truncate alike, z does too.
            const __m128i low = truncatedNumbers<int32_t>(z - doubt);
            const int certain = equalIntegerLanes<V>(low, truncatedNumbers<int32_t>(z + doubt));
            storeLanes<V>(out, low);
            if (certain != (1 << N) - 1)
                for (int lane = 0; lane < N; ++lane)
                    if (!(certain & (1 << lane)))
                        out[lane] = shapedSample(curve, s.G, static_cast<int32_t>(x[lane]));
        }
    }
    double peaks[2] = {0, 0};
    const auto raise = [](double& peak, double magnitude) { peak = peak < magnitude ? magnitude : peak; };
    for (int lane = 0; lane < N; ++lane)
        raise(peaks[lane % 2], inputPeak[lane]);
    for (uint32_t i = count; i < 2 * frames; ++i) {
        raise(peaks[i % 2], __builtin_fabs(static_cast<double>(samples[i])));
        samples[i] = shapedSample(curve, s.G, samples[i]);
    }
    // |INT32_MIN| is held to the meters' 32 bits.
    const auto held = [](double peak) { return static_cast<int32_t>(peak < 2147483647.0 ? peak : 2147483647.0); };
    return {held(peaks[0]), held(peaks[1])};
}

}  // namespace
