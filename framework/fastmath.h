// Fast sine, cosine and hyperbolic tangent with proven error bounds, and a
// walk of the sine along an LFO's frames, for the fast paths: where a result
// computed with them leaves no doubt about the integer a sample becomes, it
// is the integer the exact kernels (suitemath.h) give; elsewhere the sample
// is computed again with those. Lane-generic code
// (lanes.h), internal to every unit that includes it.
//
// Bounds are absolute and hold against the true function; against the
// exact kernels, which are within 1 ulp (at most 2^-53 here), add that.
// A native test checks them against MPFR over the ranges the effects use.
#pragma once

#include "lanes.h"

namespace {

// |fastSin(x) - sin x| <= fastSinBound for |x| <= fastSinLimit.
//
// x = k pi + r, k the nearest integer to x/pi, so |k| < 2^33.5 and |r| <=
// pi/2 + 2^-16. pi in three pieces: the first two of 17 significant bits,
// so that k times them and the two differences are exact; the third
// rounded, which with the last difference costs at most 2^-53 + 2^-53 and
// the rest of pi beyond the pieces |k| 2^-88. sin(k pi + r) = (-1)^k sin r,
// the sign taken from k's low bit. sin r by its Taylor series to r^17: the
// first term left out is below 1.5709^19/19! < 2^-44.36; the evaluation
// (Estrin, nine terms, |r^2| < 2.5) rounds in at most 12 operations of
// values below 4, each by at most 2^-52, and the error of r passes through
// with a factor |cos| <= 1. In all < 2^-44.36 + 2^-48.4 + 2^-51.9 < 2^-44.
inline constexpr double fastSinBound = 0x1p-44;
inline constexpr double fastSinLimit = 0x1p35;

// |fastTanh(x) - tanh x| <= fastTanhBound for every finite x.
//
// tanh a = 1 - 2/(e^(2a) + 1) for a = |x| held at 22 (where tanh rounds to
// 1). e^y = 2^m e^r with m the nearest integer to y/ln 2 (m <= 64) and r =
// y - m ln2 (ln 2 in two pieces, the first of 42 bits: m times it and the
// difference exact, the rest within 2^-54); |r| <= 0.3466. e^r by its Taylor
// series to r^12: the first term left out, times e^r, is below 2^-51.9
// relative; 13 terms in Estrin's order round within 2^-51.4 relative. E =
// 2^m e^r is exact in its scaling. With E >= 1 the quotient t = 2/(E + 1)
// <= 1 carries E's relative error as an absolute one at most; E + 1, the
// quotient and 1 - t round once each (3 x 2^-53). In all < 2^-49.8 < 2^-48.
inline constexpr double fastTanhBound = 0x1p-48;

// x = k pi + r as fastSin reduces it, with the sign of (-1)^k applied to r
// (for the sine) and returned apart (for the cosine).
template <class V>
[[gnu::always_inline]] inline V reducedByPi(V x, BitsOf<V>& signOfK)
{
    using M = BitsOf<V>;
    const V magic = splat<V>(0x1.8p52);  // adding it rounds to an integer
    const V t = x * 0x1.45f306dc9c883p-2 + magic;  // x/pi
    const V k = t - magic;
    signOfK = (M)t << 63;  // k's low bit: the integer sits in t's low bits
    return ((x - k * 0x1.921fp+1) - k * 0x1.6a88p-16) - k * 0x1.0b4611a626331p-33;
}

// sin r for |r| <= pi/2 + 2^-16, by its Taylor series to r^17.
template <class V>
[[gnu::always_inline]] inline V sinOfReduced(V r)
{
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V z8 = z4 * z4;
    // sin r = r (1 - z/3! + z^2/5! - ... + z^8/17!)
    const V p01 = 1.0 - z * (1.0 / 6);
    const V p23 = (1.0 / 120) - z * (1.0 / 5040);
    const V p45 = (1.0 / 362880) - z * (1.0 / 39916800);
    const V p67 = (1.0 / 6227020800) - z * (1.0 / 1307674368000);
    const V q03 = p01 + z2 * p23;
    const V q47 = p45 + z2 * p67;
    const V s = (q03 + z4 * q47) + z8 * (1.0 / 355687428096000);
    return r * s;
}

// cos r for |r| <= pi/2 + 2^-16, by its Taylor series to r^18.
template <class V>
[[gnu::always_inline]] inline V cosOfReduced(V r)
{
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V z8 = z4 * z4;
    // cos r = 1 - z/2! + z^2/4! - ... - z^9/18!
    const V p01 = 1.0 - z * 0.5;
    const V p23 = (1.0 / 24) - z * (1.0 / 720);
    const V p45 = (1.0 / 40320) - z * (1.0 / 3628800);
    const V p67 = (1.0 / 479001600) - z * (1.0 / 87178291200);
    const V p89 = (1.0 / 20922789888000) - z * (1.0 / 6402373705728000);
    const V q03 = p01 + z2 * p23;
    const V q47 = p45 + z2 * p67;
    return (q03 + z4 * q47) + z8 * p89;
}

template <class V>
[[gnu::always_inline]] inline V fastSin(V x)
{
    using M = BitsOf<V>;
    M signOfK;
    const V r = reducedByPi(x, signOfK);
    return sinOfReduced((V)((M)r ^ signOfK));
}

// |fastCos(x) - cos x| <= fastSinBound for |x| <= fastSinLimit: the same
// reduction; the first term of cos r left out is below 1.5709^20/20! <
// 2^-48, the evaluation and the error of r as for the sine.
template <class V>
[[gnu::always_inline]] inline V fastCos(V x)
{
    using M = BitsOf<V>;
    M signOfK;
    const V r = reducedByPi(x, signOfK);
    return (V)((M)cosOfReduced(r) ^ signOfK);
}

// sin(B n) for consecutive frames n, N lanes at a time, exactly as far as
// fastSin(B * n) would be from the exact kernel's sine of the rounded
// product B * n plus a small drift: the walk rotates the sine and cosine of
// B n by N B (whose sine and cosine the exact kernel gives) and corrects
// each value by the rounding of the product B * n, computed exactly from B
// split into a part of 21 bits (its product with any n below 2^32 exact)
// and the rest. Starting again every `sineWalkSteps` steps keeps the drift
// within the bound.
//
// Error of a value against suiteSin(B * n), for B n within sineWalkLimit:
// the anchors' fast sine and cosine, each within 2^-44 of the true values
// (their first-order correction by the rounding of B n0 adds its square,
// below 2^-90 here); a rotation keeps an error's size, and both errors
// together stay within 1.5 x 2^-44; each step of the rotation rounds in 3
// operations of values within 1 and carries the rounding of the constants
// (2 x 2^-53), in all below 6 x 2^-53 a step, 768 x 2^-53 = 2^-43.4 over 128
// steps; the correction's own error is the square of the rounding (2^-90)
// and the product's rounding with the cosine's error, and the rounding of
// Blow n (below B n 2^-73, 2^-47 within the limit); the exact kernel is
// within 2^-53. In all < 2^-43.4 + 2^-43.4 + 2^-47 + 2^-52 < 2^-42.
inline constexpr double sineWalkBound = 0x1p-42;
inline constexpr double sineWalkLimit = 0x1p26;
inline constexpr int sineWalkSteps = 128;
// Through the angle sum of a phase: |cos p| e + |sin p| e <= sqrt 2 e for the
// walk's errors e, and both sides' three roundings of values within 1.5
// (below 2^-49.8 together), within twice the walk's bound.
inline constexpr double phasedWalkBound = 2 * sineWalkBound;

template <class V>
struct SineWalk {
    V s, c;         // sin and cos of B n at the lanes' frames
    V n;            // the lanes' frames
    V stepC, stepS;  // cos and sin of N B
    double B, Bhigh, Blow;

    // The walk's constants for B, with the cosine and sine of N B from the
    // exact kernels.
    void prepare(double b, double cosOfStep, double sinOfStep)
    {
        B = b;
        // The low 32 bits cleared in a vector register: on i686 a 64-bit
        // integer AND goes through two 32-bit halves in memory, and the
        // reload of the whole stalls on them.
        const __m128i highWord = _mm_set_epi32(0, 0, -1, 0);
        Bhigh = _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(b), _mm_castsi128_pd(highWord)));
        Blow = b - Bhigh;  // exact
        stepC = splat<V>(cosOfStep);
        stepS = splat<V>(sinOfStep);
    }

    // B * n - B n exactly enough: Bhigh * n is exact (21 bits by 32) and lies
    // within a factor 2 of the rounded product, so the difference is exact.
    [[gnu::always_inline]] V roundingOf(V product, V frames) const
    {
        return (product - Bhigh * frames) - Blow * frames;
    }

    [[gnu::always_inline]] void start(double first)
    {
        n = countingFrom<V>(first);
        const V product = B * n;
        const V e = roundingOf(product, n);
        const V s0 = fastSin(product), c0 = fastCos(product);
        s = s0 - c0 * e;
        c = c0 + s0 * e;
    }

    // sin of the rounded B * n at the lanes' frames, and with `cosine` its
    // cos, then a step on. The cosine is within sineWalkBound of the exact
    // kernel's as the sine is: the same rotation, anchors and correction.
    [[gnu::always_inline]] V next(V& cosine)
    {
        const V e = roundingOf(B * n, n);
        const V value = s + c * e;
        cosine = c - s * e;
        const V s1 = s * stepC + c * stepS;
        c = c * stepC - s * stepS;
        s = s1;
        n = n + laneCount<V>;
        return value;
    }

    // sin(B n + phase) from the walk's sine and cosine by the angle sum, phase
    // given by its cos and sin, then a step on: within phasedWalkBound of the
    // exact kernels' sine and cosine taken through the same sum.
    [[gnu::always_inline]] V nextPhased(V cosOfPhase, V sinOfPhase)
    {
        V cosine;
        const V sine = next(cosine);
        return sine * cosOfPhase + cosine * sinOfPhase;
    }

    // sin of the rounded B * n at the lanes' frames, then a step on.
    [[gnu::always_inline]] V next()
    {
        const V value = s + c * roundingOf(B * n, n);
        const V s1 = s * stepC + c * stepS;
        c = c * stepC - s * stepS;
        s = s1;
        n = n + laneCount<V>;
        return value;
    }
};

// fastTanhOfMagnitude in two steps, for loops that keep each step's chain
// of latencies short: the reduction of e^(2a) to 2^m e^r, then e^r and the
// quotient.
template <class V>
struct ReducedTanh {
    V r;       // |r| <= 0.3466
    V twoToM;  // 2^m
};

// a below 0 counts as 0, NaN as 22.
template <class V>
[[gnu::always_inline]] inline ReducedTanh<V> fastTanhReduced(V a)
{
    using M = BitsOf<V>;
    const V held = greaterOf(lesserOf(a, splat<V>(22.0)), V{});
    const V y = held + held;
    const V magic = splat<V>(0x1.8p52);
    // y/ln 2, from held and 2/ln 2 (the same product): the doubling is off
    // the chain to r.
    const V t = held * 0x1.71547652b82fep1 + magic;
    const V m = t - magic;
    return {(y - m * 0x1.62e42fefa38p-1) - m * 0x1.ef35793c7673p-45, (V)(((M)t - (M)magic + 1023) << 52)};
}

template <class V>
[[gnu::always_inline]] inline V fastTanhOfReduced(ReducedTanh<V> reduced)
{
    const V r = reduced.r;
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V p0 = 1.0 + r;
    const V p1 = 0.5 + r * (1.0 / 6);
    const V p2 = (1.0 / 24) + r * (1.0 / 120);
    const V p3 = (1.0 / 720) + r * (1.0 / 5040);
    const V p4 = (1.0 / 40320) + r * (1.0 / 362880);
    const V p5 = (1.0 / 3628800) + r * (1.0 / 39916800);
    const V q0 = p0 + r2 * p1;
    const V q1 = p2 + r2 * p3;
    const V q2 = p4 + r2 * p5;
    const V er = (q0 + r4 * q1) + r8 * (q2 + r4 * (1.0 / 479001600));
    const V E = er * reduced.twoToM;
    return 1.0 - 2.0 / (E + 1.0);
}

// tanh a for a >= 0, as fastTanh makes |tanh x| (within fastTanhBound);
// a below 0 counts as 0, NaN as 22.
template <class V>
[[gnu::always_inline]] inline V fastTanhOfMagnitude(V a)
{
    return fastTanhOfReduced(fastTanhReduced(a));
}

template <class V>
[[gnu::always_inline]] inline V fastTanh(V x)
{
    using M = BitsOf<V>;
    return (V)((M)fastTanhOfMagnitude(absOf(x)) | ((M)x & (M)splat<V>(-0.0)));
}

}  // namespace
