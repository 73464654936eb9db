#include "suitemath.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

// Everything below is written for two lanes; the scalar functions run one
// value through both. The arithmetic must stay IEEE double with no fused
// multiply-add (-ffp-contract=off, SSE2 on i686): the error-free steps
// (twoSum, twoProd) rely on every operation rounding once.
#if !defined(__SSE2__)
#error "the suite's mathematics needs SSE2 (-msse2)"
#endif

namespace {

// Arithmetic through the vector type's operators; masks, bits and integer
// lanes through SSE2's own instructions.
using D2 = SuiteDouble2;
using M2 = __m128d;  // comparison results: all ones or all zeros per lane
using I2 = __m128i;  // two 64-bit integers

inline D2 splat(double v) { return D2{v, v}; }
constexpr D2 both(double v) { return D2{v, v}; }
inline I2 bothI(int64_t v) { return _mm_set1_epi64x(v); }
inline I2 bitsOf(D2 v) { return _mm_castpd_si128(v); }
inline D2 fromBits(I2 v) { return _mm_castsi128_pd(v); }
inline M2 lessThan(D2 a, D2 b) { return _mm_cmplt_pd(a, b); }
inline M2 lessEqual(D2 a, D2 b) { return _mm_cmple_pd(a, b); }
inline M2 greaterThan(D2 a, D2 b) { return _mm_cmpgt_pd(a, b); }
inline M2 greaterEqual(D2 a, D2 b) { return _mm_cmpge_pd(a, b); }
inline M2 ordered(D2 a) { return _mm_cmpord_pd(a, a); }  // not NaN
inline D2 select(M2 mask, D2 a, D2 b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
constexpr D2 signBits = both(-0.0);
inline D2 absOf(D2 v) { return _mm_andnot_pd(signBits, v); }
inline D2 signOf(D2 v) { return _mm_and_pd(v, signBits); }  // the sign bit alone
inline int laneBits(M2 mask) { return _mm_movemask_pd(mask); }
inline bool any(M2 mask) { return laneBits(mask) != 0; }
inline bool all(M2 mask) { return laneBits(mask) == 3; }

// a + b as the rounded sum and its exact error.
inline void twoSum(D2 a, D2 b, D2& s, D2& e)
{
    s = a + b;
    const D2 bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The same when |a| >= |b| (or a is 0).
inline void fastTwoSum(D2 a, D2 b, D2& s, D2& e)
{
    s = a + b;
    e = b - (s - a);
}

// a * b as the rounded product and its exact error (Dekker: no FMA needed).
constexpr D2 splitter = both(134217729.0);  // 2^27 + 1

inline void split(D2 a, D2& hi, D2& lo)
{
    const D2 c = splitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

inline void twoProd(D2 a, D2 b, D2& p, D2& e)
{
    p = a * b;
    D2 ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 2^m for integer lanes m in [-1022, 1023], given as m << 52.
inline D2 powerOfTwoShifted(I2 mShifted) { return fromBits(_mm_add_epi64(mShifted, bothI(int64_t{1023} << 52))); }

// Adding 1.5 * 2^52 rounds to an integer; the low bits of the sum are that
// integer in two's complement (for |v| < 2^51).
constexpr D2 roundingMagic = both(0x1.8p52);
inline I2 integerOf(D2 roundedByMagic) { return _mm_sub_epi64(bitsOf(roundedByMagic), bitsOf(roundingMagic)); }
// All ones in the lanes whose integer is odd.
inline M2 oddMask(I2 v) { return fromBits(_mm_sub_epi64(_mm_setzero_si128(), _mm_and_si128(v, bothI(1)))); }

// ---------------------------------------------------------------- sin, cos

constexpr D2 twoOverPi = both(0x1.45f306dc9c883p-1);
// pi/2 in pieces of at most 17 significant bits: k * piece is exact for
// |k| <= 2^36.
constexpr double halfPiPieces[10] = {
    0x1.921fp+0,    0x1.6a88p-17,  0x1.0b46p-34,  0x1.1a62p-54,  0x1.8cc5p-72,
    0x1.701bp-92,   0x1.0734p-109, 0x1.2902p-127, 0x1.3822p-145, 0x1.4cf9p-164,
};
constexpr D2 halfPi0 = both(halfPiPieces[0]), halfPi1 = both(halfPiPieces[1]), halfPi2 = both(halfPiPieces[2]);
constexpr D2 halfPiTail = both(0x1.1a62633145c07p-54);  // pi/2 minus the first three pieces
constexpr D2 closeness = both(0x1p-43);
constexpr D2 exactQuadrants = both(0x1p36);
constexpr D2 largestReduced = both(0x1p50);
constexpr D2 notANumber = both(__builtin_nan(""));

// r = x - k pi/2 as a double-double, exactly enough for any x that lies
// close to a multiple of pi/2: every product is exact and every sum keeps
// its error.
void reduceExactly(double x, double k, double& hi, double& lo)
{
    double v = x, err = 0;
    for (double piece : halfPiPieces) {
        const double p = k * piece;
        const double s = v - p;
        const double bb = s - v;
        err += (v - (s - bb)) + (-p - bb);
        v = s;
    }
    hi = v + err;
    lo = err - (hi - v);
}

// Minimax polynomials on |r| <= pi/4 (sin: x + x^3 (S1 + ...), cos:
// 1 - x^2/2 + x^4 (C1 + ...)), within 2^-58 of the function.
constexpr D2 S1 = both(-1.66666666666666324348e-01), S2 = both(8.33333333332248946124e-03),
             S3 = both(-1.98412698298579493134e-04), S4 = both(2.75573137070700676789e-06),
             S5 = both(-2.50507602534068634195e-08), S6 = both(1.58969099521155010221e-10);
constexpr D2 C1 = both(4.16666666666666019037e-02), C2 = both(-1.38888888888741095749e-03),
             C3 = both(2.48015872894767294178e-05), C4 = both(-2.75573143513906633035e-07),
             C5 = both(2.08757232129817482790e-09), C6 = both(-1.13596475577881948265e-11);
constexpr D2 half = both(0.5), one = both(1.0), two = both(2.0);

// sin(x + y) and cos(x + y) for |x| <= pi/4 and |y| tiny beside x.
inline D2 kernelSin(D2 x, D2 y)
{
    const D2 z = x * x;
    const D2 v = z * x;
    const D2 r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (half * y - v * r) - y) - v * S1);
}

inline D2 kernelCos(D2 x, D2 y)
{
    const D2 z = x * x;
    const D2 w = z * z;
    const D2 r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const D2 hz = half * z;
    const D2 v = one - hz;
    return v + (((one - v) - hz) + (z * r - x * y));
}

// The lanes in `close` reduced again exactly, the others as they are.
__attribute__((noinline)) void reduceCloseLanes(D2 x, D2 k, int close, D2& rh, D2& rl)
{
    D2 hi = rh, lo = rl;
    for (int lane = 0; lane < 2; ++lane) {
        if (close & (1 << lane)) {
            double h, l;
            reduceExactly(x[lane], k[lane], h, l);
            hi[lane] = h;
            lo[lane] = l;
        }
    }
    rh = hi;
    rl = lo;
}

// sin(x) for quarterTurns 0, cos(x) for 1.
D2 sinCos(D2 x, int64_t quarterTurns)
{
    const D2 t = x * twoOverPi + roundingMagic;
    const D2 k = t - roundingMagic;
    const I2 quadrant = _mm_add_epi64(integerOf(t), bothI(quarterTurns));
    // Cody and Waite: the first three products and differences are exact.
    const D2 v = ((x - k * halfPi0) - k * halfPi1) - k * halfPi2;
    D2 rh = v - k * halfPiTail;
    D2 rl = (v - rh) - k * halfPiTail;
    // What that leaves out is below |k| 2^-103; where r is too small for
    // that to vanish beside it, reduce again exactly.
    const int close = laneBits(_mm_and_pd(lessThan(absOf(rh), absOf(k) * closeness), lessEqual(absOf(k), exactQuadrants)));
    if (__builtin_expect(close != 0, 0))
        reduceCloseLanes(x, k, close, rh, rl);
    // Lanes in odd quadrants take the cosine polynomial, the others the
    // sine's; neighbouring arguments mostly share a quadrant.
    const M2 oddLanes = oddMask(quadrant);
    D2 odd;
    if (!any(oddLanes))
        odd = kernelSin(rh, rl);
    else if (all(oddLanes))
        odd = kernelCos(rh, rl);
    else
        odd = select(oddLanes, kernelCos(rh, rl), kernelSin(rh, rl));
    const D2 negated = fromBits(_mm_slli_epi64(_mm_and_si128(quadrant, bothI(2)), 62));  // quadrants 2 and 3
    const D2 value = _mm_xor_pd(odd, negated);
    // Beyond 2^50 the rounding of k fails; infinities and NaN end here too.
    return select(lessEqual(absOf(x), largestReduced), value, notANumber);
}

// ---------------------------------------------------------------- exp

// 2^(j/32) as a double-double.
constexpr double twoToJ32[32][2] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
};
constexpr D2 thirtyTwoOverLn2 = both(0x1.71547652b82fep+5);
constexpr D2 ln2Over32Hi = both(0x1.62e42fefa0000p-6);  // 37 bits: k * it is exact for |k| < 2^16
constexpr D2 ln2Over32Lo = both(0x1.cf79abc9e3b3ap-45);
constexpr D2 E2 = both(1.0 / 6), E3 = both(1.0 / 24), E4 = both(1.0 / 120), E5 = both(1.0 / 720),
             E6 = both(1.0 / 5040);

// e^(xh + xl) = 2^m (th + tl) (1 + sh + sl), with |sh| <= ln2/64, for
// |xh| <= 745 and |xl| tiny beside it. k = 32 m + j is kept as a double.
struct ExpParts {
    D2 k;
    I2 mShifted;  // m << 52
    D2 th, tl, sh, sl;
};

ExpParts expParts(D2 xh, D2 xl)
{
    const D2 t = xh * thirtyTwoOverLn2 + roundingMagic;
    ExpParts p;
    p.k = t - roundingMagic;
    const I2 ki = integerOf(t);
    const I2 j = _mm_and_si128(ki, bothI(31));
    p.mShifted = _mm_slli_epi64(_mm_sub_epi64(ki, j), 47);
    const int j0 = _mm_cvtsi128_si32(j), j1 = _mm_cvtsi128_si32(_mm_srli_si128(j, 8));
    p.th = D2{twoToJ32[j0][0], twoToJ32[j1][0]};
    p.tl = D2{twoToJ32[j0][1], twoToJ32[j1][1]};
    D2 rh, rl;
    twoSum(xh - p.k * ln2Over32Hi, xl - p.k * ln2Over32Lo, rh, rl);
    // e^r - 1 up to the r^7 term; the first omitted one is below 2^-67.
    const D2 q = rh * rh * (half + rh * (E2 + rh * (E3 + rh * (E4 + rh * (E5 + rh * E6)))));
    D2 e;
    twoSum(rh, q, p.sh, e);
    p.sl = e + rl * (one + rh);
    return p;
}

// (th + tl)(1 + sh + sl) - th as a double-double (its parts beyond th).
inline void expExcess(const ExpParts& p, D2& hi, D2& lo)
{
    D2 e;
    twoProd(p.th, p.sh, hi, e);
    lo = e + (p.tl + p.th * p.sl + p.tl * p.sh);
}

constexpr D2 ln10Hi = both(0x1.26bb1bbb55516p+1);
constexpr D2 ln10Lo = both(-0x1.f48ad494ea3e9p-53);
constexpr D2 exp10Overflow = both(308.5), exp10Underflow = both(-324.0);
constexpr D2 infinity = both(__builtin_inf()), zero = both(0.0);
constexpr D2 lowScale = both(0x1p-600), highScale = both(0x1p600);
constexpr D2 scaleLimit = both(32000.0);  // |m| beyond 1000


D2 exp10Lanes(D2 x)
{
    // Beyond these the result is +inf or 0; within them the arguments of
    // e^ stay inside what expParts takes.
    const M2 overflows = greaterThan(x, exp10Overflow);
    const M2 underflows = lessThan(x, exp10Underflow);
    const D2 held = select(_mm_or_pd(overflows, underflows), zero, x);
    D2 yh, yl;
    twoProd(held, ln10Hi, yh, yl);
    yl = yl + held * ln10Lo;
    const ExpParts p = expParts(yh, yl);
    D2 hi, lo;
    expExcess(p, hi, lo);
    D2 sum, err;
    fastTwoSum(p.th, hi + lo, sum, err);
    // Near the ends of the range the scaling goes in two steps, so that 2^m
    // stays a normal double and subnormal or infinite results round once.
    const M2 tiny = lessThan(p.k, -scaleLimit);
    const M2 huge = greaterThan(p.k, scaleLimit);
    const D2 after = select(tiny, lowScale, select(huge, highScale, one));
    const I2 scaleShift = bothI(int64_t{600} << 52);
    const I2 m = _mm_sub_epi64(_mm_add_epi64(p.mShifted, _mm_and_si128(bitsOf(tiny), scaleShift)),
                               _mm_and_si128(bitsOf(huge), scaleShift));
    const D2 value = sum * powerOfTwoShifted(m) * after;
    const D2 limited = select(overflows, infinity, select(underflows, zero, value));
    return select(ordered(x), limited, x);
}

// ---------------------------------------------------------------- tanh

constexpr D2 tanhOne = both(22.0);  // tanh(22) rounds to 1
constexpr D2 minusTwo = both(-2.0), minusOne = both(-1.0);

// tanh(a) for a >= 1: 1 - t with t = 2 / (e^(2a) + 1) <= 0.24, t from a
// double-double denominator, so that 1 - t rounds once.
inline D2 tanhOfLarge(D2 a)
{
    // e^(2a) within 2^-59 of itself is plenty: t is below a quarter.
    const ExpParts p = expParts(two * a, zero);
    const D2 scale = powerOfTwoShifted(p.mShifted);
    D2 eh, el;
    fastTwoSum(p.th, p.th * p.sh + (p.tl + p.th * p.sl + p.tl * p.sh), eh, el);
    el = el * scale;
    eh = eh * scale;  // e^(2a) = eh + el
    D2 dh, dl;
    fastTwoSum(eh, one, dh, dl);
    dl = dl + el;
    const D2 q = two / dh;
    const D2 t = q - q * q * (half * dl);  // 2 / (dh + dl)
    return one - t;
}

// tanh(a) for 0 <= a: -E / (2 + E) with E = e^(-2a) - 1, both as
// double-doubles, which keeps small results as exact as large ones.
inline D2 tanhOfAny(D2 a)
{
    const ExpParts p = expParts(minusTwo * a, zero);
    const D2 scale = powerOfTwoShifted(p.mShifted);
    D2 excessHi, excessLo;
    expExcess(p, excessHi, excessLo);
    D2 u, ue;
    twoSum(p.th * scale, minusOne, u, ue);  // 2^m th - 1, its error kept
    D2 eh, el;
    twoSum(u, excessHi * scale, eh, el);
    el = el + (ue + excessLo * scale);
    D2 dh, dl;
    twoSum(two, eh, dh, dl);
    dl = dl + el;
    const D2 q = -eh / dh;
    D2 ph, pl;
    twoProd(q, dh, ph, pl);
    const D2 remainder = ((-eh - ph) - pl) - el - q * dl;
    return q + remainder / dh;
}

D2 tanhLanes(D2 x)
{
    // Holding |x| at 22 keeps e^(-2|x|) normal.
    const D2 a = select(lessThan(absOf(x), tanhOne), absOf(x), tanhOne);
    // Each lane takes its own path, so that its result does not depend on
    // the other lane.
    const M2 large = greaterEqual(a, one);
    D2 magnitude;
    if (all(large))
        magnitude = tanhOfLarge(a);
    else if (!any(large))
        magnitude = tanhOfAny(a);
    else
        magnitude = select(large, tanhOfLarge(a), tanhOfAny(a));
    const D2 value = _mm_or_pd(absOf(magnitude), signOf(x));
    return select(ordered(x), value, x);
}

// ---------------------------------------------------------------- log10

constexpr double ln2Hi = 0x1.62e42fefa2000p-1;  // 40 bits: exponent * it is exact
constexpr double ln2Lo = 0x1.9ef35793c7673p-41;
constexpr double invLn10Hi = 0x1.bcb7b1526e50ep-2;
constexpr double invLn10Lo = 0x1.95355baaafad3p-57;
constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;

double log10Scalar(double x)
{
    if (!(x > 0)) {
        if (x == 0)
            return -__builtin_inf();
        return __builtin_nan("");  // negative, or NaN
    }
    if (x == __builtin_inf())
        return x;
    int64_t exponent = 0;
    if (x < 0x1p-1022) {  // subnormal: make it normal first
        x *= 0x1p54;
        exponent = -54;
    }
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    exponent += static_cast<int64_t>(bits >> 52) - 1023;
    bits = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);  // in [1, 2)
    if (m > sqrt2) {
        m *= 0.5;
        exponent += 1;
    }
    // ln(1 + f) = f - f^2/2 + s (f^2/2 + R), s = f / (2 + f), R the rest of
    // the series 2 atanh(s) = 2s + 2s^3/3 + ...; f^2/2 is kept exactly.
    const double f = m - 1;  // exact
    const double s = f / (2 + f);
    const double z = s * s;
    const double R =
        z * (2.0 / 3 +
             z * (2.0 / 5 +
                  z * (2.0 / 7 +
                       z * (2.0 / 9 +
                            z * (2.0 / 11 +
                                 z * (2.0 / 13 + z * (2.0 / 15 + z * (2.0 / 17 + z * (2.0 / 19 + z * (2.0 / 21))))))))));
    D2 sqh, sql;
    twoProd(splat(f), splat(f), sqh, sql);
    const double hfsqHi = 0.5 * sqh[0], hfsqLo = 0.5 * sql[0];
    // ln(1 + f) = f + (-hfsqHi) + (-hfsqLo + s (hfsq + R))
    D2 lh, ll;
    twoSum(splat(f), splat(-hfsqHi), lh, ll);
    ll = ll + (-hfsqLo + s * (hfsqHi + R));
    // log10 x = exponent log10(2) + ln(1 + f) / ln 10
    const double e = static_cast<double>(exponent);
    D2 ah, al;
    twoProd(splat(e), splat(ln2Hi), ah, al);  // exact: al is 0
    al = al + e * ln2Lo;
    D2 th, tl;
    twoSum(ah, lh, th, tl);
    tl = tl + al + ll;
    D2 rh, rl;
    twoProd(th, splat(invLn10Hi), rh, rl);
    rl = rl + (tl * invLn10Hi + th * invLn10Lo);
    return (rh + rl)[0];
}

}  // namespace

double suiteSin(double x) { return sinCos(splat(x), 0)[0]; }
SuiteDouble2 suiteSin(SuiteDouble2 x) { return sinCos(x, 0); }
double suiteCos(double x) { return sinCos(splat(x), 1)[0]; }
SuiteDouble2 suiteCos(SuiteDouble2 x) { return sinCos(x, 1); }
double suiteTanh(double x) { return tanhLanes(splat(x))[0]; }
SuiteDouble2 suiteTanh(SuiteDouble2 x) { return tanhLanes(x); }
double suiteExp10(double x) { return exp10Lanes(splat(x))[0]; }
SuiteDouble2 suiteExp10(SuiteDouble2 x) { return exp10Lanes(x); }
double suiteLog10(double x) { return log10Scalar(x); }

LfoPhase lfoPhaseOf(double angle)
{
    // A whole turn as a double, not the suite's rounded pi: the sines' period.
    constexpr double turn = 6.283185307179586;
    const double held = std::isfinite(angle) ? std::remainder(angle, turn) : 0;
    return {.angle = held, .cosOf = suiteCos(held), .sinOf = suiteSin(held)};
}
