// The fast kernels against MPFR: every result within its proven bound of the
// exact value, over the arguments the fast paths pass, and the same in two
// lanes and in four. The short form runs in the test suite; with
// FX_LONG_FORM=1 in the environment each range takes 100 times as many.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drawn_arguments.h"
#include "fastmath.h"
#include "fastmath_lanes4.h"
#include "kernelpath.h"
#include "suitemath.h"

namespace {

enum class Kernel { sine, cosine, tanh };

struct Range {
    const char* name;
    Kernel kernel;
    Spread spread;
    double low, high;
    long count;
};

// The phases of the carrier and the LFOs up to the end of the host timeline
// at any rate the fast paths take them (below 2^35), their reductions'
// worst cases near multiples of pi; tanh of the saturation curve's
// arguments from tiny to far past the point where it rounds to 1.
const Range ranges[] = {
    {"sin_one_turn", Kernel::sine, Spread::uniform, -7, 7, 200000},
    {"sin_small", Kernel::sine, Spread::logMagnitude, -40, 3, 200000},
    {"sin_lfo", Kernel::sine, Spread::logMagnitude, 3, 24, 200000},
    {"sin_carrier", Kernel::sine, Spread::logMagnitude, 24, 35, 200000},
    {"sin_near_multiples", Kernel::sine, Spread::nearPiMultiple, 0, 33, 200000},
    {"cos_one_turn", Kernel::cosine, Spread::uniform, -7, 7, 200000},
    {"cos_carrier", Kernel::cosine, Spread::logMagnitude, -10, 35, 200000},
    {"cos_near_multiples", Kernel::cosine, Spread::nearPiMultiple, 0, 33, 100000},
    {"tanh_knee", Kernel::tanh, Spread::uniform, -2, 2, 200000},
    {"tanh_small", Kernel::tanh, Spread::logMagnitude, -60, -1, 200000},
    {"tanh_curve", Kernel::tanh, Spread::uniform, -25, 25, 200000},
    {"tanh_far", Kernel::tanh, Spread::logMagnitude, 4, 40, 50000},
};

long scaled(long count) { return std::getenv("FX_LONG_FORM") ? 100 * count : count; }

void PrintTo(const Range& r, std::ostream* out) { *out << r.name; }

struct Bound : ::testing::TestWithParam<Range> {};

TEST_P(Bound, EveryResultWithinItsBoundOfTheExactValue)
{
    const Range& r = GetParam();
    const long count = scaled(r.count) / 4 * 4;
    std::mt19937_64 generator(std::hash<std::string>{}(r.name));
    std::vector<double> args(count), two(count), four(count);
    for (double& a : args)
        a = drawnArgument(r.spread, r.low, r.high, generator);
    const auto kernel = [&](auto v) {
        return r.kernel == Kernel::sine ? fastSin(v) : r.kernel == Kernel::cosine ? fastCos(v) : fastTanh(v);
    };
    for (long i = 0; i < count; i += 2) {
        const Lanes2 v{args[i], args[i + 1]};
        const Lanes2 y = kernel(v);
        two[i] = y[0];
        two[i + 1] = y[1];
    }
    const bool withFour = machineHasAvx2();
    if (withFour)
        fastKernelsInFourLanes(args.data(), four.data(), count, static_cast<int>(r.kernel));

    mpfr_t x, exact, diff;
    mpfr_inits2(256, x, exact, diff, static_cast<mpfr_ptr>(nullptr));
    double worst = 0, worstAt = 0, worstAgainstSuite = 0;
    long laneMismatches = 0;
    for (long i = 0; i < count; ++i) {
        mpfr_set_d(x, args[i], MPFR_RNDN);
        if (r.kernel == Kernel::sine)
            mpfr_sin(exact, x, MPFR_RNDN);
        else if (r.kernel == Kernel::cosine)
            mpfr_cos(exact, x, MPFR_RNDN);
        else
            mpfr_tanh(exact, x, MPFR_RNDN);
        mpfr_set_d(diff, two[i], MPFR_RNDN);
        mpfr_sub(diff, diff, exact, MPFR_RNDN);
        const double error = std::fabs(mpfr_get_d(diff, MPFR_RNDN));
        if (!(error <= worst))
            worst = error, worstAt = args[i];
        const double suite = r.kernel == Kernel::sine     ? suiteSin(args[i])
                             : r.kernel == Kernel::cosine ? suiteCos(args[i])
                                                          : suiteTanh(args[i]);
        worstAgainstSuite = std::fmax(worstAgainstSuite, std::fabs(two[i] - suite));
        if (withFour && std::memcmp(&two[i], &four[i], sizeof(double)) != 0)
            ++laneMismatches;
    }
    mpfr_clears(x, exact, diff, static_cast<mpfr_ptr>(nullptr));
    const double bound = r.kernel == Kernel::tanh ? fastTanhBound : fastSinBound;
    std::printf("%s: %ld arguments, worst error 2^%.2f at %a (bound 2^%.0f), against the exact kernel 2^%.2f%s\n",
                r.name, count, std::log2(worst), worstAt, std::log2(bound), std::log2(worstAgainstSuite),
                withFour ? "" : "; four lanes not checked: no AVX2 here");
    EXPECT_LE(worst, bound) << "at " << std::hexfloat << worstAt;
    EXPECT_LE(worstAgainstSuite, bound + 0x1p-53);
    EXPECT_EQ(laneMismatches, 0) << "four lanes differ from two";
}

INSTANTIATE_TEST_SUITE_P(Ranges, Bound, ::testing::ValuesIn(ranges),
                         [](const ::testing::TestParamInfo<Range>& info) { return std::string(info.param.name); });

// The LFOs' walk over random rates and positions: every value within its
// bound of the exact kernel's sine of the rounded product, in both widths.
TEST(FastKernels, SineWalkStaysWithinItsBound)
{
    std::mt19937_64 generator(5);
    const long walks = scaled(20000);
    double worst = 0;
    for (long w = 0; w < walks; ++w) {
        const double B = std::exp2(-22.0 + 20.0 * static_cast<double>(generator() % 100000) / 100000);
        const double n0 = static_cast<double>(generator() % static_cast<uint64_t>(std::fmin(4294967000.0, sineWalkLimit / B)));
        SineWalk<Lanes2> walk;
        walk.prepare(B, suiteCos(2 * B), suiteSin(2 * B));
        walk.start(n0);
        for (int step = 0; step < sineWalkSteps; ++step) {
            const Lanes2 v = walk.next();
            for (int lane = 0; lane < 2; ++lane)
                worst = std::fmax(worst, std::fabs(v[lane] - suiteSin(B * (n0 + 2 * step + lane))));
        }
    }
    std::printf("sine walk: %ld walks of %d steps, worst error 2^%.2f (bound 2^%.0f)\n", walks, sineWalkSteps,
                std::log2(worst), std::log2(sineWalkBound));
    EXPECT_LE(worst, sineWalkBound);
}

TEST(FastKernels, ExactWhereTheFunctionsAre)
{
    const Lanes2 zeros{0.0, -0.0};
    const Lanes2 s = fastSin(zeros), t = fastTanh(zeros);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_TRUE(std::signbit(s[1]));
    EXPECT_EQ(t[0], 0.0);
    EXPECT_TRUE(std::signbit(t[1]));
    const Lanes2 far = fastTanh(Lanes2{1e300, -30.0});
    EXPECT_EQ(far[0], 1.0);
    EXPECT_EQ(far[1], -1.0);
}

}  // namespace
