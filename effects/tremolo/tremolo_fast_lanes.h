// The tremolo's fast path written once for both lane widths; each of
// tremolo_fast_sse2.cpp and tremolo_fast_avx2.cpp instantiates it.
#pragma once

#include "fastmath.h"
#include "samples.h"
#include "suitemath.h"
#include "tremolo_fast.h"

namespace {

inline constexpr int sineFunction = 0, triangleFunction = 1, squareFunction = 2;  // as modSine, ...

// The LFO's walk against the exact kernel (through the angle sum where the
// LFO has a phase offset), and ten times it for the square.
inline double walkAgainstExact(const TremoloShape& s) { return s.phase == 0 ? sineWalkBound : phasedWalkBound; }
inline double squareAgainstExact(const TremoloShape& s) { return 10 * walkAgainstExact(s) + 0x1p-50; }
// What both paths' roundings of a gain add: A s, 1 +- A s and the quotient,
// each at most 2^-53 (the gains lie within [0, 1], 1 + A s within [0, 2]),
// and where the fast path multiplies by 1/norm instead, the rounding of
// 1/norm: seven in all, within 2^-50.
inline constexpr double gainRounding = 0x1p-50;
// Both paths round the product x g once, and p +- doubt rounds: four
// roundings of at most 2^-53 |p|, within 2^-50 |p|. A sample's doubt is
// taken as |x| times a gain's doubt plus this; with |p| <= |x| (1 + 2^-41)
// (a fast gain exceeds 1 by at most the walk's bound and its roundings)
// 2^-50 |p| < 2^-49 |x|, which also covers the rounding of |x| d itself.
// For 16-bit samples the doubt is taken at the largest |x|, 2^15 (scaled
// exactly): no product with |x| a sample, and still below 2^-22.
inline constexpr double productRounding = 0x1p-49;

// The exact routine's triangle, operation for operation; floor(q) as the
// nearest integer, less 1 where that lies above q (exact for |q| < 2^51).
template <class V>
[[gnu::always_inline]] inline V triangleInLanes(V x)
{
    const V magic = splat<V>(0x1.8p52);
    const V q = x / (2 * suitePi);
    const V nearest = (q + magic) - magic;
    const V floored = nearest - select(above(nearest, q), splat<V>(1.0), V{});
    const V y = x - 2 * suitePi * floored;
    const V rising = 2 * y / suitePi;
    return select(atMost(y, splat<V>(suitePi / 2)), rising,
                  select(atMost(y, splat<V>(3 * suitePi / 2)), 2 - rising, rising - 4));
}

// Per frame of a block its two gains in the order of the samples (a gain
// per frame where both are the same), and the square's doubt per frame.
// A sine's frames all carry the same doubt; the triangle's gains none.
template <class V, int function, bool autopan>
[[gnu::always_inline]] inline void gainsInLanes(SineWalk<V>& walk, uint32_t count, double n0, const TremoloShape& s,
                                                double sampleDoubt, double* gains, double* doubts)
{
    constexpr int N = laneCount<V>;
    const V A = splat<V>(s.A), inverseNorm = splat<V>(s.inverseNorm), one = splat<V>(1.0);
    const V cosOfPhase = splat<V>(s.cosOfPhase), sinOfPhase = splat<V>(s.sinOfPhase);
    const bool phased = s.phase != 0;
    const double squareBound = squareAgainstExact(s);
    // The triangle's frames counted on in lanes rather than converted from
    // the index for each group: the conversion lengthened the chain that
    // every group's divisions wait on.
    V frames = countingFrom<V>(n0);
    const V B = splat<V>(s.B), phase = splat<V>(s.phase), norm = splat<V>(s.norm);
    for (uint32_t i = 0; i < count; i += N, frames += N) {
        V left, right;
        if constexpr (function == triangleFunction) {
            const V aw = A * triangleInLanes(B * frames + phase);
            left = (1 + aw) / norm;
            right = (1 - aw) / norm;
        } else if constexpr (function == sineFunction) {
            const V aw = A * (phased ? walk.nextPhased(cosOfPhase, sinOfPhase) : walk.next());
            left = (1 + aw) * inverseNorm;
            right = (1 - aw) * inverseNorm;
        } else {
            // Ten times the sine held to [-1, 1]. Where the fast value lies
            // beyond the bound past 1 the exact one is held to 1 too, and the
            // gains are the exact routine's quotients: (1 + A) / norm = 1
            // and (1 - A) / norm, with no doubt.
            const V v = 10.0 * (phased ? walk.nextPhased(cosOfPhase, sinOfPhase) : walk.next());
            const V crest = above(v, splat<V>(1 + squareBound));
            const V trough = below(v, splat<V>(-1 - squareBound));
            const V aw = A * limitedTo(v, -1.0, 1.0);
            const V low = splat<V>(s.troughGain);
            left = select(crest, one, select(trough, low, (1 + aw) * inverseNorm));
            right = select(crest, low, select(trough, one, (1 - aw) * inverseNorm));
            storeDoubles(doubts + i, select(either(crest, trough), V{}, splat<V>(sampleDoubt)));
        }
        if constexpr (autopan)
            storeInterleaved(gains + 2 * i, left, right);
        else
            storeDoubles(gains + i, left);
    }
}

// `frames` frames from frame n on, as the exact routine computes them.
template <class Sample>
void exactFrames(const TremoloShape& s, Sample* frame, uint32_t frames, double n)
{
    for (uint32_t i = 0; i < frames; ++i) {
        double left, right;
        tremoloExactGains(s, n + i, left, right);
        frame[2 * i] = truncatedSample<Sample>(frame[2 * i] * left);
        frame[2 * i + 1] = truncatedSample<Sample>(frame[2 * i + 1] * right);
    }
}

// `frames` frames from frame n on with the gains of a piece: each sample
// the fast product where its doubt leaves the integer certain, else the
// exact routine's frame.
template <class V, int function, bool autopan, class Sample>
[[gnu::always_inline]] inline void applyGains(Sample* block, uint32_t frames, double n, const TremoloShape& s,
                                              double sampleDoubt, const double* gains, const double* doubts)
{
    constexpr int N = laneCount<V>;
    const uint32_t whole = (2 * frames) - (2 * frames) % N;
    // Every gain lies within [0, 1 + 2^-41] and every doubt below 2^-6, so
    // p +- doubt stays below 2^31: the conversion alone gives the integers
    // truncatedSample makes (at or below -2^31 its answer is -2^31, the
    // lowest sample), with no hold to the 32-bit range.
    for (uint32_t i = 0; i < whole; i += N) {
        const V g = autopan ? loadDoubles<V>(gains + i) : pairedLanes<V>(gains + i / 2);
        const V x = loadLanes<V>(block + i);
        const V p = x * g;
        if constexpr (function == triangleFunction) {
            storeLanes<V>(block + i, towardZero(p));
            continue;  // the exact routine's own gains
        }
        // Where p - doubt and p + doubt truncate alike, so does p and the
        // exact path's product between them. Gains without a doubt (the
        // square's plateaus, a depth of 0) are the exact routine's, and
        // so are their products.
        const V d = function == sineFunction ? splat<V>(sampleDoubt) : pairedLanes<V>(doubts + i / 2);
        const V doubt = sizeof(Sample) == 2 ? 32768.0 * d : absOf(x) * d;
        const __m128i low = towardZero(p - doubt);
        if (sameIntegers<V>(low, towardZero(p + doubt)))
            storeLanes<V>(block + i, low);
        else
            exactFrames(s, block + i, N / 2, n + i / 2);
    }
    if (whole / 2 < frames)
        exactFrames(s, block + whole, frames - whole / 2, n + whole / 2);
}

template <class V, int function, bool autopan, class Sample>
void tremoloInLanes(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    constexpr int N = laneCount<V>;
    // The walk starts again every block. Within one its gains are made a
    // piece at a time and applied at once: the samples' work then runs
    // beside the walk's chain of latencies rather than after it, which in a
    // short buffer is most of the time. The triangle has no walk, and its
    // gains' divisions are slower in pieces: one piece a block.
    constexpr uint32_t blockFrames = 256, pieceFrames = function == triangleFunction ? blockFrames : 32;
    static_assert(pieceFrames % N == 0 && blockFrames % pieceFrames == 0);
    // A sample's doubt over |x| where its gain has one; none at a depth of
    // 0, where every gain is 1 either way.
    const double shapeDoubt = function == sineFunction ? walkAgainstExact(s) : squareAgainstExact(s);
    const double sampleDoubt =
        function == triangleFunction || s.A == 0 ? 0 : s.A * shapeDoubt + gainRounding + productRounding;
    double gains[2 * pieceFrames + 2 * N], doubts[pieceFrames + N];
    static_assert(blockFrames / 2 <= sineWalkSteps);
    SineWalk<V> walk;
    walk.prepare(s.B, s.cosOfStep, s.sinOfStep);
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        const double n0 = static_cast<double>(position) + first;  // no wrap: exact integers
        if constexpr (function != triangleFunction)
            walk.start(n0);
        for (uint32_t done = 0; done < count; done += pieceFrames) {
            const uint32_t piece = count - done < pieceFrames ? count - done : pieceFrames;
            const double n = n0 + done;
            gainsInLanes<V, function, autopan>(walk, piece, n, s, sampleDoubt, gains, doubts);
            applyGains<V, function, autopan>(samples + 2 * size_t{first + done}, piece, n, s, sampleDoubt, gains,
                                             doubts);
        }
    }
}

template <class V, int function, class Sample>
void tremoloWithMode(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    if (s.autopan)
        tremoloInLanes<V, function, true>(samples, frames, position, s);
    else
        tremoloInLanes<V, function, false>(samples, frames, position, s);
}

template <class V, class Sample>
void tremoloFast(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    switch (s.function) {
    case sineFunction:
        return tremoloWithMode<V, sineFunction>(samples, frames, position, s);
    case triangleFunction:
        return tremoloWithMode<V, triangleFunction>(samples, frames, position, s);
    default:
        return tremoloWithMode<V, squareFunction>(samples, frames, position, s);
    }
}

}  // namespace
