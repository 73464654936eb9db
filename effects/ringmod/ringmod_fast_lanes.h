// The ring modulator's fast path written once for both lane widths; each of
// ringmod_fast_sse2.cpp and ringmod_fast_avx2.cpp instantiates it.
#pragma once

#include "fastmath.h"
#include "ringmod_gain.h"

namespace {

// The fast sine against the exact kernel, with room for the rounding of
// s +- it; the LFO's walk likewise.
inline constexpr double sineAgainstExact = 0x1p-43;
inline constexpr double lfoAgainstExact = 2 * sineWalkBound;
// What both paths' roundings of the gain add (four of at most 2^-54).
inline constexpr double gainRounding = 0x1p-51;
// Both paths round the product once, and z +- delta rounds: 2^-50 of the
// product covers all three.
inline constexpr double productRounding = 0x1p-50;

// Frames [first, first + count) of one block: gains and their doubts, N
// frames at a time, the LFO's sine from its walk (started at `first`). The
// exact phase is bracketed where the LFO sweeps it:
// phi(s) = wC n - K s rounds monotonically in s (K >= 0), so the exact
// phase lies between phi(s' - e) and phi(s' + e), and the carrier's sine of
// it within the bracket's width of the sine of either end.
template <class V, bool swept>
[[gnu::always_inline]] inline void gainsOf(double first, uint32_t count, const RingmodShape& s, SineWalk<V>& lfoWalk,
                                           double* gains, double* doubts)
{
    constexpr int N = laneCount<V>;
    const V wC = splat<V>(s.wC), K = splat<V>(s.K), d = splat<V>(s.d);
    const V offset = splat<V>(s.d - 1), e = splat<V>(sineAgainstExact), eLfo = splat<V>(lfoAgainstExact);
    if constexpr (swept)
        lfoWalk.start(first);
    for (uint32_t i = 0; i < count; i += N) {
        const V n = countingFrom<V>(first + i);
        V phi = wC * n;
        V width{};
        if constexpr (swept) {
            const V a = phi;
            const V lfo = lfoWalk.next();
            phi = a - K * (lfo - eLfo);
            width = phi - (a - K * (lfo + eLfo));
        }
        const V g = d * fastSin(phi) - offset;
        // A depth of 0 gives both paths the gain 1: no doubt at all, which
        // keeps products on integers (every sample here) out of doubt.
        const V doubt = s.d == 0 ? V{} : d * (e + width * (1 + 0x1p-40)) + gainRounding;
        __builtin_memcpy(gains + i, &g, sizeof g);
        __builtin_memcpy(doubts + i, &doubt, sizeof doubt);
    }
}

// N / 2 frames' values spread over both channels' lanes, in registers (a
// vector put together in memory would wait on its parts' stores).
[[gnu::always_inline]] inline Lanes2 perFrame(const double* v, Lanes2) { return (Lanes2)_mm_load1_pd(v); }
#if defined(__AVX2__)
[[gnu::always_inline]] inline Lanes4 perFrame(const double* v, Lanes4)
{
    return (Lanes4)_mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(v)), 0x50);
}
#endif

template <class V, bool swept, class Sample>
void modulateInLanes(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    constexpr int N = laneCount<V>;
    constexpr int framesPerVector = N / 2;
    constexpr uint32_t blockFrames = 256;
    constexpr double lowest = lowestSample<Sample>, highest = highestSample<Sample>;
    // Room for the lanes of the last group beyond the block's frames.
    double gains[blockFrames + N], doubts[blockFrames + N];
    static_assert(blockFrames / 2 <= sineWalkSteps);
    SineWalk<V> lfoWalk;
    if constexpr (swept)
        lfoWalk.prepare(s.wL, suiteCos(N * s.wL), suiteSin(N * s.wL));
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        const double n0 = static_cast<double>(position) + first;  // no wrap: exact integers
        gainsOf<V, swept>(n0, count, s, lfoWalk, gains, doubts);
        Sample* const block = samples + 2 * size_t{first};
        const uint32_t whole = count - count % framesPerVector;
        for (uint32_t i = 0; i < whole; i += framesPerVector) {
            Sample* const frame = block + 2 * i;
            const V x = loadLanes<V>(frame);
            const V p = x * perFrame(gains + i, V{});
            const V frameDoubt = perFrame(doubts + i, V{});
            const V doubt = absOf(x) * frameDoubt + select(above(frameDoubt, V{}), absOf(p) * productRounding, V{});
            const int certain = sameTruncation(p - doubt, p + doubt, lowest, highest);
            storeLanes<V>(frame, truncatedLanes(p, lowest, highest));
            if (certain != (1 << N) - 1) {
                for (int f = 0; f < framesPerVector; ++f) {
                    const double g = exactRingmodGain(n0 + i + f, s);
                    frame[2 * f] = truncatedSample<Sample>(x[2 * f] * g);
                    frame[2 * f + 1] = truncatedSample<Sample>(x[2 * f + 1] * g);
                }
            }
        }
        for (uint32_t i = whole; i < count; ++i) {
            Sample* const frame = block + 2 * i;
            const double g = exactRingmodGain(n0 + i, s);
            frame[0] = truncatedSample<Sample>(frame[0] * g);
            frame[1] = truncatedSample<Sample>(frame[1] * g);
        }
    }
}

template <class V, class Sample>
void modulateFast(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    if (s.K != 0)
        modulateInLanes<V, true>(samples, frames, position, s);
    else
        modulateInLanes<V, false>(samples, frames, position, s);
}

}  // namespace
