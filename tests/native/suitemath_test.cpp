// The suite's mathematics against correctly rounded values from MPFR: every
// result within 1 ulp of the exact value, over more than 10^8 arguments that
// cover what the effects pass. Each range is a test of its own, so that CTest
// runs them side by side; each draws its arguments from a fixed seed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "drawn_arguments.h"
#include "suitemath.h"

namespace {

enum class Function { sinCos, tanh, exp10, log10 };

struct Range {
    const char* name;
    Function function;
    Spread spread;
    double low, high;
    long count;  // arguments drawn; a sine-cosine argument checks both
};

// What the effects pass: the sound's phases from small angles to the
// carrier's phase at the end of the host timeline (below 2^36 radians at any
// rate of 2 kHz or more), the filter design's angles within +-pi; tanh of
// the curve's arguments, from the knee to far beyond full scale; powers of
// ten of levels in dB, of the gate's ramps (exponents in [-3, 0]) and of its
// phase changes (any negative exponent); the logarithms of 1 - 10^-e.
const Range ranges[] = {
    {"sincos_filter_angles", Function::sinCos, Spread::uniform, -3.2, 3.2, 5000000},
    {"sincos_small", Function::sinCos, Spread::logMagnitude, -40, 4, 5000000},
    {"sincos_lfo", Function::sinCos, Spread::logMagnitude, 4, 24, 5000000},
    {"sincos_carrier", Function::sinCos, Spread::logMagnitude, 24, 30, 5000000},
    {"sincos_carrier_far", Function::sinCos, Spread::logMagnitude, 30, 36, 5000000},
    {"sincos_near_multiples", Function::sinCos, Spread::nearHalfPiMultiple, 0, 24, 2500000},
    {"sincos_near_far_multiples", Function::sinCos, Spread::nearHalfPiMultiple, 24, 36, 2500000},
    {"tanh_knee", Function::tanh, Spread::uniform, -1, 1, 5000000},
    {"tanh_small", Function::tanh, Spread::logMagnitude, -60, -3, 5000000},
    {"tanh_curve", Function::tanh, Spread::logMagnitude, -3, 5, 5000000},
    {"tanh_driven", Function::tanh, Spread::uniform, -25, 25, 5000000},
    {"tanh_far", Function::tanh, Spread::logMagnitude, 4, 12, 5000000},
    {"exp10_ramps", Function::exp10, Spread::uniform, -3, 0, 3000000},
    {"exp10_levels", Function::exp10, Spread::uniform, -170, 170, 2000000},
    {"exp10_whole_range", Function::exp10, Spread::uniform, -330, 310, 1500000},
    {"exp10_small", Function::exp10, Spread::logMagnitude, -60, 0, 1500000},
    {"log10_unit", Function::log10, Spread::uniform, 0, 1, 3000000},
    {"log10_near_one", Function::log10, Spread::belowOne, -53, -1, 3000000},
    {"log10_tiny", Function::log10, Spread::logPositive, -1074, 0, 2000000},
    {"log10_any", Function::log10, Spread::logPositive, -1074, 1023, 2000000},
};

// MPFR values in double precision: exactly rounded, with the exponent range
// and subnormals of a double.
struct Mpfr {
    mpfr_t x, y, z;       // 53 bits
    mpfr_t xx, yy, diff;  // wider, for the size of an error
    Mpfr()
    {
        mpfr_inits2(53, x, y, z, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(200, xx, yy, diff, static_cast<mpfr_ptr>(nullptr));
    }
    ~Mpfr() { mpfr_clears(x, y, z, xx, yy, diff, static_cast<mpfr_ptr>(nullptr)); }
};

// A double-precision result as MPFR rounds it, from a value at 53 bits.
double asDouble(mpfr_t v, int inexact)
{
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    int t = mpfr_check_range(v, inexact, MPFR_RNDN);
    t = mpfr_subnormalize(v, t, MPFR_RNDN);
    (void)t;
    const double d = mpfr_get_d(v, MPFR_RNDN);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return d;
}

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |mine - exact| in units of the last place of the exact value's binade
// (subnormal spacing below 2^-1022); `exact` at 200 bits.
double ulpError(double mine, mpfr_t exact, mpfr_t diff)
{
    if (mpfr_zero_p(exact))
        return mine == 0 ? 0 : std::numeric_limits<double>::infinity();
    mpfr_exp_t e = mpfr_get_exp(exact) - 53;  // exact = m 2^exp with 0.5 <= |m| < 1
    if (e < -1074)
        e = -1074;
    if (std::isinf(mine)) {  // right only when the exact value rounds beyond DBL_MAX
        mpfr_set_d(diff, DBL_MAX, MPFR_RNDN);
        return mpfr_cmpabs(exact, diff) > 0 && (mine > 0) == (mpfr_sgn(exact) > 0) ? 0 : INFINITY;
    }
    mpfr_set_d(diff, mine, MPFR_RNDN);
    mpfr_sub(diff, diff, exact, MPFR_RNDN);
    mpfr_mul_2si(diff, diff, -e, MPFR_RNDN);
    return std::fabs(mpfr_get_d(diff, MPFR_RNDN));
}

struct Tally {
    double worstError = 0;
    double worstArgument = 0;
    long notCorrectlyRounded = 0;
    long laneMismatches = 0;
};

// One function at one argument: correctly rounded, or else within 1 ulp.
void check(Mpfr& m, MpfrFunction reference, double mine, double argument, mpfr_t rounded53, int inexact,
           Tally& tally)
{
    const double correct = asDouble(rounded53, inexact);
    if (mine == correct || (std::isnan(mine) && std::isnan(correct)))
        return;
    ++tally.notCorrectlyRounded;
    mpfr_set_d(m.xx, argument, MPFR_RNDN);
    reference(m.yy, m.xx, MPFR_RNDN);
    const double error = ulpError(mine, m.yy, m.diff);
    if (!(error <= tally.worstError))
        tally.worstError = error, tally.worstArgument = argument;
}

int mpfrExp10(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t mode) { return mpfr_exp10(r, x, mode); }

// CTest lists the ranges by name.
void PrintTo(const Range& r, std::ostream* out) { *out << r.name; }

struct Accuracy : ::testing::TestWithParam<Range> {};

TEST_P(Accuracy, WithinOneUlpOfTheExactValue)
{
    const Range& r = GetParam();
    Mpfr m;
    std::mt19937_64 generator(std::hash<std::string>{}(r.name));
    Tally tally;
    double previous = 0;
    SuiteDouble2 pairMine{};
    for (long i = 0; i < r.count; ++i) {
        const double a = drawnArgument(r.spread, r.low, r.high, generator);
        mpfr_set_d(m.x, a, MPFR_RNDN);
        double mine = 0;
        switch (r.function) {
        case Function::sinCos: {
            // One call gives both, with both roundings in one value: per
            // result 0 exact, 1 rounded up, 2 rounded down.
            const int both = mpfr_sin_cos(m.y, m.z, m.x, MPFR_RNDN);
            const auto ternary = [](int r) { return r == 1 ? 1 : (r == 2 ? -1 : 0); };
            check(m, mpfr_sin, suiteSin(a), a, m.y, ternary(both & 3), tally);
            check(m, mpfr_cos, suiteCos(a), a, m.z, ternary((both >> 2) & 3), tally);
            mine = suiteSin(a);
            pairMine = suiteSin(SuiteDouble2{previous, a});
            break;
        }
        case Function::tanh:
            mine = suiteTanh(a);
            check(m, mpfr_tanh, mine, a, m.y, mpfr_tanh(m.y, m.x, MPFR_RNDN), tally);
            pairMine = suiteTanh(SuiteDouble2{previous, a});
            break;
        case Function::exp10:
            mine = suiteExp10(a);
            check(m, mpfrExp10, mine, a, m.y, mpfr_exp10(m.y, m.x, MPFR_RNDN), tally);
            pairMine = suiteExp10(SuiteDouble2{previous, a});
            break;
        case Function::log10:
            mine = suiteLog10(a);
            check(m, mpfr_log10, mine, a, m.y, mpfr_log10(m.y, m.x, MPFR_RNDN), tally);
            pairMine = SuiteDouble2{mine, mine};
            break;
        }
        // Each lane of a pair gives what the scalar gives.
        if (std::memcmp(&pairMine[1], &mine, sizeof mine) != 0)
            ++tally.laneMismatches;
        previous = a;
    }
    std::printf("%s: %ld arguments, %ld not correctly rounded, worst %.3f ulp at %a\n", r.name, r.count,
                tally.notCorrectlyRounded, tally.worstError, tally.worstArgument);
    EXPECT_LE(tally.worstError, 1.0) << "at " << std::hexfloat << tally.worstArgument;
    EXPECT_EQ(tally.laneMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, Accuracy, ::testing::ValuesIn(ranges),
                         [](const ::testing::TestParamInfo<Range>& info) { return std::string(info.param.name); });

// Arguments at the ends of the ranges and where the functions are exact.
TEST(SuiteMath, SpecialArguments)
{
    const double inf = INFINITY, nan = NAN;
    EXPECT_EQ(suiteSin(0.0), 0.0);
    EXPECT_TRUE(std::signbit(suiteSin(-0.0)));
    EXPECT_EQ(suiteCos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(suiteSin(inf)));
    EXPECT_TRUE(std::isnan(suiteCos(-inf)));
    EXPECT_TRUE(std::isnan(suiteSin(nan)));
    EXPECT_TRUE(std::isnan(suiteSin(0x1p51)));  // beyond what the reduction takes

    EXPECT_EQ(suiteTanh(0.0), 0.0);
    EXPECT_TRUE(std::signbit(suiteTanh(-0.0)));
    EXPECT_EQ(suiteTanh(inf), 1.0);
    EXPECT_EQ(suiteTanh(-1e300), -1.0);
    EXPECT_EQ(suiteTanh(0x1p-1074), 0x1p-1074);
    EXPECT_TRUE(std::isnan(suiteTanh(nan)));

    double power = 1;
    for (int p = 0; p <= 22; ++p, power *= 10)  // the exact powers of ten come out exact
        EXPECT_EQ(suiteExp10(p), power) << p;
    EXPECT_EQ(suiteExp10(0.0), 1.0);
    EXPECT_EQ(suiteExp10(309.0), inf);
    EXPECT_EQ(suiteExp10(inf), inf);
    EXPECT_EQ(suiteExp10(-400.0), 0.0);
    EXPECT_EQ(suiteExp10(-inf), 0.0);
    EXPECT_EQ(suiteExp10(-1e10), 0.0);
    EXPECT_GT(suiteExp10(-323.0), 0.0);  // subnormal
    EXPECT_TRUE(std::isnan(suiteExp10(nan)));

    EXPECT_EQ(suiteLog10(1.0), 0.0);
    EXPECT_EQ(suiteLog10(10.0), 1.0);
    EXPECT_EQ(suiteLog10(100.0), 2.0);
    EXPECT_EQ(suiteLog10(0.0), -inf);
    EXPECT_EQ(suiteLog10(inf), inf);
    EXPECT_TRUE(std::isnan(suiteLog10(-1.0)));
    EXPECT_TRUE(std::isnan(suiteLog10(nan)));
}

}  // namespace
