#include "suitemath.h"

#include <cstring>

// Everything below is written for two lanes; the scalar functions run one
// value through both. The arithmetic must stay IEEE double with no fused
// multiply-add (-ffp-contract=off, SSE2 on i686): the error-free steps
// (twoSum, twoProd) rely on every operation rounding once.
namespace {

using D2 = SuiteDouble2;
typedef int64_t I2 __attribute__((vector_size(16)));

inline D2 splat(double v) { return D2{v, v}; }
inline I2 splatI(int64_t v) { return I2{v, v}; }
// Casts between vector types of one size reinterpret the bits.
inline I2 bitsOf(D2 v) { return (I2)v; }
inline D2 fromBits(I2 v) { return (D2)v; }
inline D2 select(I2 mask, D2 a, D2 b) { return fromBits((mask & bitsOf(a)) | (~mask & bitsOf(b))); }
inline D2 absOf(D2 v) { return fromBits(bitsOf(v) & splatI(INT64_MAX)); }
inline D2 signOf(D2 v) { return fromBits(bitsOf(v) & splatI(INT64_MIN)); }  // the sign bit alone
inline bool any(I2 mask) { return (mask[0] | mask[1]) != 0; }
template <class M>
inline I2 maskOf(M comparison) { return (I2)comparison; }  // lanes of all ones or all zeros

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
inline void split(D2 a, D2& hi, D2& lo)
{
    const D2 c = splat(134217729.0) * a;  // 2^27 + 1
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

// 2^m for integer lanes m in [-1022, 1023].
inline D2 powerOfTwo(I2 m) { return fromBits((m + splatI(1023)) << 52); }

// Adding 1.5 * 2^52 rounds to an integer; the low bits of the sum are that
// integer in two's complement (for |v| < 2^51).
constexpr double roundingMagic = 0x1.8p52;
inline I2 integerOf(D2 roundedByMagic) { return bitsOf(roundedByMagic) - bitsOf(splat(roundingMagic)); }

// ---------------------------------------------------------------- sin, cos

constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in pieces of at most 17 significant bits: k * piece is exact for
// |k| <= 2^36.
constexpr double halfPiPieces[10] = {
    0x1.921fp+0,    0x1.6a88p-17,  0x1.0b46p-34,  0x1.1a62p-54,  0x1.8cc5p-72,
    0x1.701bp-92,   0x1.0734p-109, 0x1.2902p-127, 0x1.3822p-145, 0x1.4cf9p-164,
};
constexpr double halfPiTail = 0x1.1a62633145c07p-54;  // pi/2 minus the first three pieces
constexpr double exactQuadrants = 0x1p36;
constexpr double largestReduced = 0x1p50;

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

// Taylor coefficients; on |r| <= pi/4 the first omitted term is below 2^-60
// of the result.
constexpr double S1 = -1.0 / 6, S2 = 1.0 / 120, S3 = -1.0 / 5040, S4 = 1.0 / 362880, S5 = -1.0 / 39916800,
                 S6 = 1.0 / 6227020800, S7 = -1.0 / 1307674368000, S8 = 1.0 / 355687428096000;
constexpr double C1 = 1.0 / 24, C2 = -1.0 / 720, C3 = 1.0 / 40320, C4 = -1.0 / 3628800, C5 = 1.0 / 479001600,
                 C6 = -1.0 / 87178291200, C7 = 1.0 / 20922789888000, C8 = -1.0 / 6402373705728000;

// sin(x + y) and cos(x + y) for |x| <= pi/4 and |y| tiny beside x.
inline D2 kernelSin(D2 x, D2 y)
{
    const D2 z = x * x;
    const D2 v = z * x;
    const D2 r =
        splat(S2) + z * (splat(S3) + z * (splat(S4) + z * (splat(S5) + z * (splat(S6) + z * (splat(S7) + z * S8)))));
    return x - ((z * (splat(0.5) * y - v * r) - y) - v * S1);
}

inline D2 kernelCos(D2 x, D2 y)
{
    const D2 z = x * x;
    const D2 r = z * (splat(C1) +
                      z * (splat(C2) + z * (splat(C3) + z * (splat(C4) + z * (splat(C5) + z * (splat(C6) +
                                                                                           z * (splat(C7) + z * C8)))))));
    const D2 hz = splat(0.5) * z;
    const D2 w = splat(1.0) - hz;
    return w + (((splat(1.0) - w) - hz) + (z * r - x * y));
}

// sin(x) for quarterTurns 0, cos(x) for 1.
D2 sinCos(D2 x, int64_t quarterTurns)
{
    const D2 magic = splat(roundingMagic);
    const D2 t = x * twoOverPi + magic;
    const D2 k = t - magic;
    const I2 quadrant = integerOf(t) + quarterTurns;
    // Cody and Waite: the first three products and differences are exact.
    const D2 v = ((x - k * halfPiPieces[0]) - k * halfPiPieces[1]) - k * halfPiPieces[2];
    D2 rh = v - k * halfPiTail;
    D2 rl = (v - rh) - k * halfPiTail;
    // What that leaves out is below |k| 2^-103; where r is too small for
    // that to vanish beside it, reduce again exactly.
    const I2 close = maskOf(absOf(rh) < absOf(k) * 0x1p-43) & maskOf(absOf(k) <= splat(exactQuadrants));
    if (any(close)) {
        for (int lane = 0; lane < 2; ++lane) {
            if (close[lane]) {
                double hi, lo;
                reduceExactly(x[lane], k[lane], hi, lo);
                rh[lane] = hi;
                rl[lane] = lo;
            }
        }
    }
    const D2 s = kernelSin(rh, rl);
    const D2 c = kernelCos(rh, rl);
    const D2 odd = select(maskOf((quadrant & 1) != 0), c, s);
    const D2 value = select(maskOf((quadrant & 2) != 0), -odd, odd);
    // Beyond 2^50 the rounding of k fails; infinities and NaN end here too.
    return select(maskOf(absOf(x) <= splat(largestReduced)), value, splat(__builtin_nan("")));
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
constexpr double thirtyTwoOverLn2 = 0x1.71547652b82fep+5;
constexpr double ln2Over32Hi = 0x1.62e42fefa0000p-6;  // 37 bits: k * it is exact for |k| < 2^16
constexpr double ln2Over32Lo = 0x1.cf79abc9e3b3ap-45;

// e^(xh + xl) = 2^m (th + tl) (1 + sh + sl), with |sh| <= ln2/64, for
// |xh| <= 745 and |xl| tiny beside it.
struct ExpParts {
    I2 m;
    D2 th, tl, sh, sl;
};

ExpParts expParts(D2 xh, D2 xl)
{
    const D2 magic = splat(roundingMagic);
    const D2 t = xh * thirtyTwoOverLn2 + magic;
    const D2 k = t - magic;
    const I2 ki = integerOf(t);
    ExpParts p;
    p.m = ki >> 5;
    const I2 j = ki & 31;
    p.th = D2{twoToJ32[j[0]][0], twoToJ32[j[1]][0]};
    p.tl = D2{twoToJ32[j[0]][1], twoToJ32[j[1]][1]};
    D2 rh, rl;
    twoSum(xh - k * ln2Over32Hi, xl - k * ln2Over32Lo, rh, rl);
    // e^r - 1 up to the r^7 term; the first omitted one is below 2^-67.
    const D2 q =
        rh * rh *
        (splat(0.5) + rh * (splat(1.0 / 6) + rh * (splat(1.0 / 24) + rh * (splat(1.0 / 120) +
                                                                           rh * (splat(1.0 / 720) + rh * (1.0 / 5040))))));
    D2 e;
    twoSum(rh, q, p.sh, e);
    p.sl = e + rl * (splat(1.0) + rh);
    return p;
}

// (th + tl)(1 + sh + sl) - th as a double-double (its parts beyond th).
inline void expExcess(const ExpParts& p, D2& hi, D2& lo)
{
    D2 e;
    twoProd(p.th, p.sh, hi, e);
    lo = e + (p.tl + p.th * p.sl + p.tl * p.sh);
}

constexpr double ln10Hi = 0x1.26bb1bbb55516p+1;
constexpr double ln10Lo = -0x1.f48ad494ea3e9p-53;

D2 exp10Lanes(D2 x)
{
    // Beyond these the result is +inf or 0; within them the arguments of
    // e^ stay inside what expParts takes.
    const I2 overflows = maskOf(x > splat(308.5));
    const I2 underflows = maskOf(x < splat(-324.0));
    const D2 held = select(overflows | underflows, splat(0.0), x);
    D2 yh, yl;
    twoProd(held, splat(ln10Hi), yh, yl);
    yl = yl + held * ln10Lo;
    ExpParts p = expParts(yh, yl);
    D2 hi, lo;
    expExcess(p, hi, lo);
    D2 sum, err;
    fastTwoSum(p.th, hi + lo, sum, err);
    // Near the ends of the range the scaling goes in two steps, so that 2^m
    // stays a normal double and subnormal or infinite results round once.
    const I2 tiny = maskOf(p.m < splatI(-1000));
    const I2 huge = maskOf(p.m > splatI(1000));
    const D2 after = select(tiny, splat(0x1p-600), select(huge, splat(0x1p600), splat(1.0)));
    const I2 m = p.m + (tiny & splatI(600)) - (huge & splatI(600));
    const D2 value = sum * powerOfTwo(m) * after;
    const D2 limited = select(overflows, splat(__builtin_inf()), select(underflows, splat(0.0), value));
    return select(maskOf(x == x), limited, x);
}

// ---------------------------------------------------------------- tanh

D2 tanhLanes(D2 x)
{
    // tanh(22) rounds to 1; holding |x| there keeps e^(-2|x|) normal.
    const D2 a = select(maskOf(absOf(x) < splat(22.0)), absOf(x), splat(22.0));
    // E = e^(-2a) - 1, then tanh(a) = -E / (2 + E), both as double-doubles.
    const ExpParts p = expParts(splat(-2.0) * a, splat(0.0));
    const D2 scale = powerOfTwo(p.m);
    D2 excessHi, excessLo;
    expExcess(p, excessHi, excessLo);
    D2 u, ue;
    twoSum(p.th * scale, splat(-1.0), u, ue);  // 2^m th - 1, its error kept
    D2 eh, el;
    twoSum(u, excessHi * scale, eh, el);
    el = el + (ue + excessLo * scale);
    D2 dh, dl;
    twoSum(splat(2.0), eh, dh, dl);
    dl = dl + el;
    const D2 q = -eh / dh;
    D2 ph, pl;
    twoProd(q, dh, ph, pl);
    const D2 remainder = ((-eh - ph) - pl) - el - q * dl;
    const D2 magnitude = q + remainder / dh;
    const D2 value = fromBits(bitsOf(absOf(magnitude)) | bitsOf(signOf(x)));
    return select(maskOf(x == x), value, x);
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
