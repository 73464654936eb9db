// The tremolo's fast path written once for both lane widths; each of
// tremolo_fast_sse2.cpp and tremolo_fast_avx2.cpp instantiates it.
#pragma once

#include "fastmath.h"
#include "samples.h"
#include "suitemath.h"
#include "tremolo_fast.h"

namespace {

inline constexpr int sineFunction = 0, triangleFunction = 1;  // as modSine, modTriangle

// The LFO's walk against the exact kernel, and ten times it for the square.
inline constexpr double squareAgainstExact = 10 * sineWalkBound + 0x1p-50;
// What both paths' roundings of a gain add: A s, 1 +- A s and the quotient,
// each at most 2^-53 (the gains lie within [0, 1], 1 + A s within [0, 2]),
// and where the fast path multiplies by 1/norm instead, the rounding of
// 1/norm: seven in all, within 2^-50.
inline constexpr double gainRounding = 0x1p-50;
// Both paths round the product once, and z +- delta rounds.
inline constexpr double productRounding = 0x1p-50;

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

// The shape at the walk's next N frames (the triangle: at their angles)
// and how far it may lie from the exact routine's.
template <class V, int function>
[[gnu::always_inline]] inline V shapeInLanes(SineWalk<V>& walk, V angle, V& doubt)
{
    if constexpr (function == triangleFunction) {
        doubt = V{};
        return triangleInLanes(angle);
    } else if constexpr (function == sineFunction) {
        doubt = splat<V>(sineWalkBound);
        return walk.next();
    } else {
        // Ten times the sine held to [-1, 1]: where the fast value lies
        // beyond the bound past 1 the exact one is held to 1 too.
        const V v = 10.0 * walk.next();
        const V one = splat<V>(1.0);
        const V plateau = above(absOf(v), splat<V>(1 + squareAgainstExact));
        doubt = select(plateau, V{}, splat<V>(squareAgainstExact));
        return select(above(v, one), one, select(below(v, -one), -one, v));
    }
}

template <class V, int function, class Sample>
void tremoloInLanes(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    constexpr int N = laneCount<V>;
    constexpr uint32_t blockFrames = 256;
    constexpr double lowest = lowestSample<Sample>, highest = highestSample<Sample>;
    const V A = splat<V>(s.A), B = splat<V>(s.B), norm = splat<V>(s.norm), inverseNorm = splat<V>(s.inverseNorm);
    // Per frame its left and right gain and their doubt, interleaved as the
    // samples are.
    double gains[2 * blockFrames + 2 * N], doubts[2 * blockFrames + 2 * N];
    static_assert(blockFrames / 2 <= sineWalkSteps);
    SineWalk<V> walk;
    walk.prepare(s.B, s.cosOfStep, s.sinOfStep);
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        const double n0 = static_cast<double>(position) + first;  // no wrap: exact integers
        if constexpr (function != triangleFunction)
            walk.start(n0);
        for (uint32_t i = 0; i < count; i += N) {
            V shapeDoubt;
            const V aw = A * shapeInLanes<V, function>(walk, B * countingFrom<V>(n0 + i), shapeDoubt);
            // Where the shape is the exact routine's (the triangle, the
            // square's plateaus) so are the gains, by its quotient; elsewhere
            // they carry a doubt anyway, and a product is quicker. A depth of
            // 0 makes every gain 1 either way.
            const V exactShape = below(shapeDoubt, splat<V>(0x1p-60));  // a mask: the lanes without a doubt
            const V left = function == triangleFunction ? (1 + aw) / norm
                           : function == sineFunction   ? (1 + aw) * inverseNorm
                                                        : select(exactShape, (1 + aw) / norm, (1 + aw) * inverseNorm);
            const V right = !s.autopan                   ? left
                            : function == triangleFunction ? (1 - aw) / norm
                            : function == sineFunction     ? (1 - aw) * inverseNorm
                                                           : select(exactShape, (1 - aw) / norm, (1 - aw) * inverseNorm);
            const V doubt = function == triangleFunction || s.A == 0 ? V{}
                                                                     : select(exactShape, V{}, A * shapeDoubt + gainRounding);
            storeInterleaved(gains + 2 * i, left, right);
            storeInterleaved(doubts + 2 * i, doubt, doubt);
        }
        Sample* const block = samples + 2 * size_t{first};
        const uint32_t whole = (2 * count) - (2 * count) % N;
        for (uint32_t i = 0; i < whole; i += N) {
            V g, d;
            __builtin_memcpy(&g, gains + i, sizeof g);
            __builtin_memcpy(&d, doubts + i, sizeof d);
            const V x = loadLanes<V>(block + i);
            const V p = x * g;
            storeLanes<V>(block + i, truncatedLanes(p, lowest, highest));
            if constexpr (function == triangleFunction)
                continue;  // the exact routine's own gains
            // Gains without a doubt (the square's plateaus, a depth of 0) are
            // the exact routine's, and so are their products: no rounding
            // term, which would leave every product on an integer in doubt.
            const V doubt = absOf(x) * d + select(above(d, V{}), absOf(p) * productRounding, V{});
            const int certain = sameTruncation(p - doubt, p + doubt, lowest, highest);
            if (certain == (1 << N) - 1)
                continue;
            for (int lane = 0; lane < N; lane += 2) {
                double left, right;
                tremoloExactGains(s, n0 + (i + lane) / 2, left, right);
                block[i + lane] = truncatedSample<Sample>(x[lane] * left);
                block[i + lane + 1] = truncatedSample<Sample>(x[lane + 1] * right);
            }
        }
        for (uint32_t i = whole; i < 2 * count; i += 2) {
            double left, right;
            tremoloExactGains(s, n0 + i / 2, left, right);
            block[i] = truncatedSample<Sample>(block[i] * left);
            block[i + 1] = truncatedSample<Sample>(block[i + 1] * right);
        }
    }
}

template <class V, class Sample>
void tremoloFast(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    switch (s.function) {
    case sineFunction:
        return tremoloInLanes<V, sineFunction>(samples, frames, position, s);
    case triangleFunction:
        return tremoloInLanes<V, triangleFunction>(samples, frames, position, s);
    default:
        return tremoloInLanes<V, 2>(samples, frames, position, s);
    }
}

}  // namespace
