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
// 1 + 2^-40 times. For 16-bit samples the doubt is taken for the largest
// |x|, 2^15 (scaled exactly): no product with |x| per sample, and a doubt
// still near 2^-28 wherever the bracket has no width.
struct DoubtOfGain {
    double ofSine, perWidth;
};

template <class Sample>
inline constexpr double doubtScale = sizeof(Sample) == 2 ? 32768.0 : 1.0;

template <class Sample>
DoubtOfGain doubtOfGain(double d)
{
    constexpr double scale = doubtScale<Sample>;
    return {scale * (d * sineAgainstExact + gainRounding + productRounding), scale * (d * (1 + 0x1p-40))};
}

// The gains of consecutive groups of N frames and, where the LFO sweeps
// the carrier, their doubts; the LFO's sine from its walk.
//
// The exact phase is bracketed where the LFO sweeps it: the exact path's
// phase is fl(a - fl(K s)), a = fl(wC n), with s the exact LFO sine, within
// lfoAgainstExact / 2 of the walk's s'. fl(K s) is then within K
// lfoAgainstExact / 2 + 2^-52 K of fl(K s'), so between fl(K s') -+ Ke (Ke =
// K lfoAgainstExact, the differences rounded: rounding is monotonic and
// fl(K s) a double), and the phase, rounding monotonically in it, between
// the two phases made of those; the carrier's sine of it is within their
// difference (the width) of the sine of either.
template <class V, bool swept, class Sample>
struct GainWalk {
    V wC, Ke, d, offset, doubtOfSine, doubtPerWidth;
    double K;
    V n;  // the frames of the next group, without a sweep (the walk counts them)
    SineWalk<V> lfo;

    explicit GainWalk(const RingmodShape& s)
        : wC(splat<V>(s.wC)), Ke(splat<V>(s.K * lfoAgainstExact)), d(splat<V>(s.d)), offset(splat<V>(s.d - 1)),
          K(s.K)
    {
        const DoubtOfGain doubt = doubtOfGain<Sample>(s.d);
        doubtOfSine = splat<V>(doubt.ofSine);
        doubtPerWidth = splat<V>(doubt.perWidth);
        if constexpr (swept)
            lfo.prepare(s.wL, s.lfoStepCos, s.lfoStepSin);
    }

    [[gnu::always_inline]] void start(double first)
    {
        if constexpr (swept)
            lfo.start(first);
        else
            n = countingFrom<V>(first);
    }

    // The next group's gains, and their doubts (without a sweep: the same
    // for every frame).
    [[gnu::always_inline]] V next(V& frameDoubt)
    {
        if constexpr (swept) {
            const V a = wC * lfo.n;
            const V Ks = K * lfo.next();
            const V phi = a - (Ks - Ke);
            const V width = phi - (a - (Ks + Ke));
            frameDoubt = doubtOfSine + width * doubtPerWidth;
            return d * fastSin(phi) - offset;
        }
        const V phi = wC * n;
        n += laneCount<V>;
        frameDoubt = doubtOfSine;
        return d * fastSin(phi) - offset;
    }
};

// Both ends of a product's doubt (numbers: samples times finite gains),
// held to the sample's limits as the exact path holds a product, truncated.
// Where the ends' samples agree, the exact product (between them) becomes
// that sample too. A 16-bit sample times a gain within 1 + 2^-42 stays
// within 32769, so there only the outer ends need holding to stay within
// the 32-bit integers, and the packing's saturation does the rest; a
// 32-bit product can pass either limit.
template <class Sample, class V>
[[gnu::always_inline]] inline void truncatedEnds(V lower, V upper, __m128i& low, __m128i& high)
{
    constexpr double lowest = lowestSample<Sample>, highest = highestSample<Sample>;
    if constexpr (sizeof(Sample) == 2) {
        low = towardZero(greaterOf(lower, splat<V>(lowest)));
        high = towardZero(lesserOf(upper, splat<V>(highest)));
    } else {
        low = towardZero(limitedTo(lower, lowest, highest));
        high = towardZero(limitedTo(upper, lowest, highest));
    }
}

// Two vectors' truncated ends as the group's samples: whether both ends
// agree on every one, and the lower ends' samples written where they do.
template <class V>
[[gnu::always_inline]] inline bool storedIfCertain(int16_t* frame, __m128i low0, __m128i high0, __m128i low1,
                                                   __m128i high1)
{
    if constexpr (laneCount<V> == 2) {
        low0 = _mm_unpacklo_epi64(low0, low1);
        high0 = _mm_unpacklo_epi64(high0, high1);
    }
    // Saturated to 16 bits, the group's samples in order (with 2 lanes, in
    // the lower half).
    const __m128i low = _mm_packs_epi32(low0, low1), high = _mm_packs_epi32(high0, high1);
    constexpr int all = laneCount<V> == 2 ? 0xff : 0xffff;
    if ((_mm_movemask_epi8(_mm_cmpeq_epi16(low, high)) & all) != all)
        return false;
    if constexpr (laneCount<V> == 2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), low);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame), low);
    return true;
}

template <class V>
[[gnu::always_inline]] inline bool storedIfCertain(int32_t* frame, __m128i low0, __m128i high0, __m128i low1,
                                                   __m128i high1)
{
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(low0, high0), _mm_cmpeq_epi32(low1, high1));
    constexpr int all = (1 << laneCount<V>) - 1;
    if ((_mm_movemask_ps(_mm_castsi128_ps(same)) & all) != all)
        return false;
    storeLanes<V>(frame, low0);
    storeLanes<V>(frame + laneCount<V>, low1);
    return true;
}

// N frames, two vectors of samples, with their gains and doubts (one a
// frame, spread over the frames' channels); frame `n` the first of them.
template <class V, class Sample>
[[gnu::always_inline]] inline void modulateGroup(Sample* frame, V g, V frameDoubt, double n, const RingmodShape& s)
{
    constexpr int N = laneCount<V>;
    const V x0 = loadLanes<V>(frame), x1 = loadLanes<V>(frame + N);
    const V p0 = x0 * lowerFramesSpread(g), p1 = x1 * upperFramesSpread(g);
    V doubt0 = lowerFramesSpread(frameDoubt), doubt1 = upperFramesSpread(frameDoubt);
    if constexpr (sizeof(Sample) == 4) {
        doubt0 *= absOf(x0);
        doubt1 *= absOf(x1);
    }
    __m128i low0, high0, low1, high1;
    truncatedEnds<Sample>(p0 - doubt0, p0 + doubt0, low0, high0);
    truncatedEnds<Sample>(p1 - doubt1, p1 + doubt1, low1, high1);
    if (storedIfCertain<V>(frame, low0, high0, low1, high1))
        return;
    for (int f = 0; f < N; ++f) {
        const double exactGain = exactRingmodGain(n + f, s);
        frame[2 * f] = truncatedSample<Sample>(frame[2 * f] * exactGain);
        frame[2 * f + 1] = truncatedSample<Sample>(frame[2 * f + 1] * exactGain);
    }
}

template <class V, bool swept, class Sample>
void modulateInLanes(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    constexpr uint32_t N = laneCount<V>;
    // The LFO's walk starts afresh every block.
    constexpr uint32_t blockFrames = N * sineWalkSteps;
    GainWalk<V, swept, Sample> gains(s);
    // A block's gains and doubts first, then its samples: each loop keeps
    // few values live, which on i686's eight vector registers saves the
    // spills a loop doing both would make.
    alignas(16) double blockGains[blockFrames], blockDoubts[blockFrames];
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        const double n0 = static_cast<double>(position) + first;  // no wrap: exact integers
        Sample* const block = samples + 2 * size_t{first};
        const uint32_t whole = count - count % N;
        gains.start(n0);
        for (uint32_t i = 0; i < whole; i += N) {
            V frameDoubt;
            storeDoubles(blockGains + i, gains.next(frameDoubt));
            storeDoubles(blockDoubts + i, frameDoubt);
        }
        for (uint32_t i = 0; i < whole; i += N)
            modulateGroup<V>(block + 2 * i, loadDoubles<V>(blockGains + i), loadDoubles<V>(blockDoubts + i), n0 + i, s);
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
