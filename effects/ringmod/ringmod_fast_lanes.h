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
// What both paths' roundings of the gain add (four of at most 2^-53).
inline constexpr double gainRounding = 0x1p-51;
// Both paths round the product x g once, each by at most 2^-53 |x g|; with
// |g| <= 1 + 2^-42 (a depth within [0, 1]) 2^-50 |x| covers both.
inline constexpr double productRounding = 0x1p-50;

// A frame's doubt is |x| (doubtOfSine + width doubtPerWidth), what |x| times
// the gain's error and the products' roundings can reach: the carrier's
// sine is within d (e + width) of the exact one (width: the bracket of the
// swept phase, below), the gains' and the products' roundings add
// gainRounding and productRounding. Every term has room for the few
// roundings of the doubt itself (2^-53 each, relative): e, gainRounding and
// productRounding are each twice what they bound, the width is taken
// 1 + 2^-40 times.
struct DoubtOfGain {
    double ofSine, perWidth;
};

inline DoubtOfGain doubtOfGain(double d)
{
    return {d * sineAgainstExact + gainRounding + productRounding, d * (1 + 0x1p-40)};
}

// Frames [first, first + count) of one block: gains and, where the LFO
// sweeps the carrier, their doubts, N frames at a time, the LFO's sine from
// its walk (started at `first`). The exact phase is bracketed where the LFO
// sweeps it: phi(s) = wC n - K s rounds monotonically in s (K >= 0), so the
// exact phase lies between phi(s' - e) and phi(s' + e), and the carrier's
// sine of it within the bracket's width of the sine of either end.
template <class V, bool swept>
[[gnu::always_inline]] inline void gainsOf(double first, uint32_t count, const RingmodShape& s, SineWalk<V>& lfoWalk,
                                           double* gains, double* doubts)
{
    constexpr int N = laneCount<V>;
    const V wC = splat<V>(s.wC), K = splat<V>(s.K), d = splat<V>(s.d), offset = splat<V>(s.d - 1);
    const V eLfo = splat<V>(lfoAgainstExact);
    const DoubtOfGain doubt = doubtOfGain(s.d);
    V n = countingFrom<V>(first);
    if constexpr (swept)
        lfoWalk.start(first);
    for (uint32_t i = 0; i < count; i += N) {
        V phi = wC * n;
        n += N;
        if constexpr (swept) {
            const V a = phi;
            const V lfo = lfoWalk.next();
            phi = a - K * (lfo - eLfo);
            const V width = phi - (a - K * (lfo + eLfo));
            const V frameDoubt = doubt.ofSine + width * doubt.perWidth;
            __builtin_memcpy(doubts + i, &frameDoubt, sizeof frameDoubt);
        }
        const V g = d * fastSin(phi) - offset;
        __builtin_memcpy(gains + i, &g, sizeof g);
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

// Both ends of a product's doubt (numbers: samples times finite gains),
// held to the sample's limits as the exact path holds a product: the lanes'
// bits where their truncations agree, and the lower end's integers. Where
// they agree, the exact product (between the ends) truncates to them too.
// A 16-bit sample times a gain within 1 + 2^-42 stays within 32769, so
// there only the outer ends need holding to stay within the 32-bit
// integers, and the store's saturation does the rest; a 32-bit product can
// pass either limit.
template <class Sample, class V>
[[gnu::always_inline]] inline int truncatedIfCertain(V lower, V upper, __m128i& whole)
{
    const V lowest = splat<V>(lowestSample<Sample>), highest = splat<V>(highestSample<Sample>);
    const V low = largerOf(lower, lowest), high = smallerOf(upper, highest);
    whole = wholeLanes(sizeof(Sample) == 2 ? low : smallerOf(low, highest));
    const __m128i other = wholeLanes(sizeof(Sample) == 2 ? high : largerOf(high, lowest));
    return sameWholes(whole, other) & ((1 << laneCount<V>) - 1);
}

template <class V, bool swept, class Sample>
void modulateInLanes(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    constexpr int N = laneCount<V>;
    constexpr int framesPerVector = N / 2;
    constexpr uint32_t blockFrames = 256;
    // Room for the lanes of the last group beyond the block's frames.
    double gains[blockFrames + N], doubts[swept ? blockFrames + N : 1];
    static_assert(blockFrames / 2 <= sineWalkSteps);
    SineWalk<V> lfoWalk;
    if constexpr (swept)
        lfoWalk.prepare(s.wL, s.lfoStepCos, s.lfoStepSin);
    const V steadyDoubt = splat<V>(doubtOfGain(s.d).ofSine);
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
            const V doubt = absOf(x) * (swept ? perFrame(doubts + i, V{}) : steadyDoubt);
            __m128i truncated;
            if (truncatedIfCertain<Sample>(p - doubt, p + doubt, truncated) == (1 << N) - 1) {
                storeLanes<V>(frame, truncated);
                continue;
            }
            for (int f = 0; f < framesPerVector; ++f) {
                const double g = exactRingmodGain(n0 + i + f, s);
                frame[2 * f] = truncatedSample<Sample>(frame[2 * f] * g);
                frame[2 * f + 1] = truncatedSample<Sample>(frame[2 * f + 1] * g);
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

template <class V>
void prepareLfoStep(RingmodShape& s)
{
    s.lfoStepCos = suiteCos(laneCount<V> * s.wL);
    s.lfoStepSin = suiteSin(laneCount<V> * s.wL);
}

template <class V, class Sample>
void modulateFast(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    // A depth of 0 gives both paths the gain 1 exactly (0 sin phi + 1), and
    // x 1 truncates to x: the buffer stands as it is.
    if (s.d == 0)
        return;
    if (s.K != 0)
        modulateInLanes<V, true>(samples, frames, position, s);
    else
        modulateInLanes<V, false>(samples, frames, position, s);
}

}  // namespace
