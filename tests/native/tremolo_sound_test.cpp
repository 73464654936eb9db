// The tremolo/autopan's LFO shapes and its buffer routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "hostfixture.h"
#include "tremolo_instance.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

namespace {

// Checks the LFO shapes at known angles, then the buffer routine against the gain formulas written
// out again here. The fixture's tests write settings straight into the tremolo's slot arrays and
// run buffers through the host, which changes them in place; two tests at the end call
// tremoloProcessWith directly. The host runs at 40000 Hz, where the default speed has a period of
// 4000 frames, so a buffer position picks a known point of the wave. Expected samples are
// truncated toward zero and mostly compared exactly.
constexpr double pi = 3.14159265359;

TEST(TremoloShapes, Landmarks)
{
    // The square behaves as ten times the sine held to one: a sine of 0.05 gives 0.5, and an angle
    // just past asin(0.1) gives 1. The triangle rises as 2x / pi up to pi / 2, so pi / 4 gives
    // 0.5.
    struct Case {
        double x, sine, triangle, square;
    } cases[] = {
        {0, 0, 0, 0},
        {pi / 2, 1, 1, 1},
        {pi, 0, 0, 0},
        {3 * pi / 2, -1, -1, -1},
        {2 * pi, 0, 0, 0},
        {pi / 4, std::sqrt(0.5), 0.5, 1},
        {-pi / 2, -1, -1, -1},            // a negative angle reduces into [0, 2 pi)
        {2 * pi * 1000 + pi / 2, 1, 1, 1},  // many periods on
        {std::asin(0.05), 0.05, 2 * std::asin(0.05) / pi, 0.5},  // the square's sloped edges
        {pi - std::asin(0.05), 0.05, 2 * std::asin(0.05) / pi, 0.5},
        {pi + std::asin(0.05), -0.05, -2 * std::asin(0.05) / pi, -0.5},
        {2 * pi - std::asin(0.05), -0.05, -2 * std::asin(0.05) / pi, -0.5},
        {std::asin(0.1) + 1e-3, std::sin(std::asin(0.1) + 1e-3), 2 * (std::asin(0.1) + 1e-3) / pi, 1},
    };
    // The tolerance also covers the shortened pi above: it is off by about 2e-13, which a thousand
    // periods turn into about 4e-10.
    for (const auto& c : cases) {
        EXPECT_NEAR(sineShape(c.x), c.sine, 1e-9) << c.x;
        EXPECT_NEAR(triangleShape(c.x), c.triangle, 1e-9) << c.x;
        EXPECT_NEAR(squareShape(c.x), c.square, 1e-9) << c.x;
    }
    // The square's plateaus are exact, so full-depth gains reach 1 and 0 exactly.
    EXPECT_EQ(squareShape(0.5), 1.0);
    EXPECT_EQ(squareShape(pi + 0.5), -1.0);
}

TEST(TremoloShapes, InPhaseWithTheSineAndWithinOne)
{
    for (int k = -2000; k <= 2000; ++k) {
        // Runs from about -24.7 to 24.7, nearly four periods to each side of zero, with a step
        // that does not line up with the period.
        const double x = k * 0.01237;
        const double s = std::sin(x);
        for (double w : {triangleShape(x), squareShape(x)}) {
            EXPECT_LE(std::fabs(w), 1.0) << x;
            // Where the sine is this close to zero its sign may be mere rounding, so the signs are
            // not compared there.
            if (std::fabs(s) > 1e-9) {
                EXPECT_EQ(w > 0, s > 0) << x;
            }
        }
        // The triangle is the sine's straight-line outline: never further out than it.
        EXPECT_LE(std::fabs(triangleShape(x)), std::fabs(s) + 1e-12) << x;
    }
}

// Gives interleaved stereo, so twice as many samples as frames. The pattern is the same on each
// call, which lets a test ask for it again instead of copying, and it starts at -32768.
std::vector<int16_t> mixed16(size_t frames)
{
    std::vector<int16_t> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    return s;
}

// The 32-bit counterpart: the product is cut to 32 bits and moved down by 2^31, so the first
// samples are -2147483648 and 506952113.
std::vector<int32_t> mixed32(size_t frames)
{
    std::vector<int32_t> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int32_t>((i * 2654435761u) % 4294967296u - 2147483648u);
    return s;
}

struct Tremolo : ::testing::Test {
    FakeHost host{40000};  // 10 Hz is then a period of 4000 frames
    // Has to stay below host, since members are initialised in the order they are declared.
    int slot = host.reserve();

    // Stores the values as given, without holding them to their ranges, which the tests of odd
    // values depend on. Bypass is left as it was.
    void set(int function, int mode, int16_t depth = modDepthParam.defaultValue, int16_t speed = modSpeedParam.defaultValue)
    {
        tremolo.modFunction[slot] = static_cast<uint8_t>(function);
        tremolo.modMode[slot] = static_cast<uint8_t>(mode);
        tremolo.modDepth[slot] = depth;
        tremolo.modSpeed[slot] = speed;
    }
};

// The triangle and square come from the very functions that the landmark tests check, so
// expectFormulas tests how they are used and not their form. Values other than 0 and 1 mean the
// square.
double shapeOf(int function, double x)
{
    return function == 0 ? std::sin(x) : function == 1 ? triangleShape(x) : squareShape(x);
}

// Works out each sample from its position and asks for an exact match. A failed ASSERT leaves this
// helper but not the test that called it, so the later combinations still run.
template <class Sample>
void expectFormulas(const std::vector<Sample>& in, const std::vector<Sample>& out, uint32_t position, int function,
                    int mode, double A, double B)
{
    for (size_t i = 0; i < in.size() / 2; ++i) {
        // The sum is cut to 32 bits before it is multiplied, so the phase starts again from zero
        // when the position wraps.
        const double w = shapeOf(function, B * static_cast<uint32_t>(position + i));
        // Dividing by 1 + A puts the crest at a gain of exactly 1, so nothing is made louder. With
        // A = 0.73 the trough is 0.27 / 1.73, about 0.156.
        const double left = (1 + A * w) / (1 + A);
        // Autopan turns the LFO's sign around for the right channel, so one side is at its crest
        // while the other is at its trough.
        const double right = mode == 1 ? (1 - A * w) / (1 + A) : left;
        ASSERT_EQ(out[2 * i], static_cast<Sample>(std::trunc(in[2 * i] * left))) << i;
        ASSERT_EQ(out[2 * i + 1], static_cast<Sample>(std::trunc(in[2 * i + 1] * right))) << i;
    }
}

TEST_F(Tremolo, BothModesFollowTheFormulas)
{
    const auto in16 = mixed16(4100);
    const auto in32 = mixed32(4100);
    // Depth counts in thousandths and speed in hundredths of a hertz: 730 is 0.73, and 737 is 7.37
    // Hz or about 0.00116 radians per frame. At this position a tiny change in B, even from more
    // digits of pi, could move a truncated 32-bit sample by one.
    const double A = 730 * 0.001, B = 2 * pi * (737 * 0.01) / 40000;
    for (int function : {0, 1, 2}) {
        for (int mode : {0, 1}) {
            set(function, mode, 730, 737);
            auto b16 = in16;
            auto b32 = in32;
            host.process(slot, b16, 123456);
            host.process(slot, b32, 123456);
            expectFormulas(in16, b16, 123456, function, mode, A, B);
            expectFormulas(in32, b32, 123456, function, mode, A, B);
        }
    }
}

// At position 0 the shapes are all 0, so function and mode make no difference and the gain is 1 /
// 1.5. Truncation shows in both signs: -101 becomes -67.33 and then -67, and 100 becomes 66.67 and
// then 66.
TEST_F(Tremolo, DefaultsAtPositionZeroScaleByTwoThirds)
{
    for (int function : {0, 1, 2}) {
        for (int mode : {0, 1}) {
            set(function, mode);
            std::vector<int16_t> b16{-101, 100};
            std::vector<int32_t> b32{-101, 3000000};
            host.process(slot, b16, 0);
            host.process(slot, b32, 0);
            EXPECT_EQ(b16, (std::vector<int16_t>{-67, 66})) << function << mode;
            EXPECT_EQ(b32, (std::vector<int32_t>{-67, 2000000})) << function << mode;
        }
    }
}

TEST_F(Tremolo, DefaultsAtTheCrestGiveOneAndOneThird)
{
    // Frame 1000 of a 4000-frame period is the crest; 3000 the trough.
    set(0, 0);
    // One frame each, placed by its position alone. With A = 0.5 the gains are 1.5 / 1.5 and 0.5 /
    // 1.5, so 30000 becomes 30000 or 10000.
    std::vector<int16_t> crest{30000, -30000}, trough{30000, -30000};
    host.process(slot, crest, 1000);
    host.process(slot, trough, 3000);
    EXPECT_EQ(crest, (std::vector<int16_t>{30000, -30000}));
    EXPECT_EQ(trough, (std::vector<int16_t>{10000, -10000}));
    set(0, 1);
    std::vector<int16_t> pan{30000, -30000};
    host.process(slot, pan, 1000);
    EXPECT_EQ(pan, (std::vector<int16_t>{30000, -10000}));
}

TEST_F(Tremolo, DepthZeroIsBitIdentical)
{
    auto in16 = mixed16(4000);
    auto in32 = mixed32(4000);
    // The extremes would show a gain slightly off 1, or a conversion that fails at the ends of the
    // range.
    in16[0] = INT16_MIN, in16[1] = INT16_MAX;
    in32[0] = INT32_MIN, in32[1] = INT32_MAX;
    for (int function : {0, 1, 2}) {
        for (int mode : {0, 1}) {
            set(function, mode, 0, 2000);
            auto b16 = in16;
            auto b32 = in32;
            host.process(slot, b16, 987);
            host.process(slot, b32, 987);
            EXPECT_EQ(b16, in16) << function << mode;
            EXPECT_EQ(b32, in32) << function << mode;
        }
    }
}

// With A = 1 the gain is (1 + w) / 2, so the plateaus give exactly 1 and 0.
TEST_F(Tremolo, FullDepthSquareGatesAndPans)
{
    // 10 Hz at 40000 Hz: the square sits at +1 from frame 64 to 1936 and at
    // -1 from 2064 to 3936; between, on its edges, it slopes.
    std::vector<int32_t> in(2 * 4000, 1000000);
    for (int mode : {0, 1}) {
        set(2, mode, 1000);
        auto out = in;
        host.process(slot, out, 0);
        for (int i = 0; i < 4000; ++i) {
            // The edge ends where the sine reaches 0.1: at frame 63 it is about 0.0988 and at
            // frame 64 about 0.1004. The other limits follow from symmetry around frames 1000 and
            // 3000.
            const bool high = i >= 64 && i <= 1936, low = i >= 2064 && i <= 3936;
            const int32_t left = out[2 * i], right = out[2 * i + 1];
            if (high) {
                ASSERT_EQ(left, 1000000) << i;
                ASSERT_EQ(right, mode == 1 ? 0 : 1000000) << i;
            } else if (low) {
                ASSERT_EQ(left, 0) << i;
                ASSERT_EQ(right, mode == 1 ? 1000000 : 0) << i;
            } else {
                // The bounds are strict, so an edge that jumped straight to a plateau would fail.
                // Frame 0 sits at half, 500000.
                ASSERT_GT(left, 0) << i;
                ASSERT_LT(left, 1000000) << i;
            }
        }
    }
}

TEST_F(Tremolo, AutopanGainsAddUpToTwoOverOnePlusDepth)
{
    set(1, 1, 600, 1234);
    std::vector<int32_t> in(2 * 5000, 1 << 30);
    auto out = in;
    host.process(slot, out, 77);
    // The LFO terms cancel in the sum, leaving 2 / (1 + A) = 1.25 times the input. Each channel
    // loses less than 1 to truncation, hence the tolerance of 2.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR(double(out[2 * i]) + out[2 * i + 1], 2.0 / 1.6 * (1 << 30), 2.0) << i;
}

TEST_F(Tremolo, OtherFunctionAndModeValuesActAsSquareAndTremolo)
{
    const auto in = mixed16(3000);
    // Functions from 2 upwards act as 2, and modes other than 1 act as 0.
    struct Case {
        int function, mode, asFunction, asMode;
    } cases[] = {{3, 0, 2, 0}, {255, 1, 2, 1}, {0, 2, 0, 0}, {1, 255, 1, 0}, {7, 5, 2, 0}};
    for (const auto& c : cases) {
        set(c.function, c.mode);
        auto got = in;
        host.process(slot, got, 5000);
        set(c.asFunction, c.asMode);
        auto expected = in;
        host.process(slot, expected, 5000);
        EXPECT_EQ(got, expected) << c.function << " " << c.mode;
    }
}

TEST_F(Tremolo, AdjacentBuffersMatchOneLongBuffer)
{
    const uint32_t start = 0xffffffffu - 700;  // also crosses the 2^32 wrap
    for (int function : {0, 1, 2}) {
        set(function, function == 1, 870, 1999);
        auto whole = mixed32(3000);
        // Both halves are copied before whole is processed in place below; taken later, they would
        // go through the tremolo twice.
        auto first = std::vector<int32_t>(whole.begin(), whole.begin() + 2 * 1000);
        auto second = std::vector<int32_t>(whole.begin() + 2 * 1000, whole.end());
        host.process(slot, whole, start);
        host.process(slot, first, start);
        // This sum wraps as well: the start is 701 below 2^32, so the second buffer begins at
        // position 299, the wrap having come inside the first.
        host.process(slot, second, start + 1000);
        first.insert(first.end(), second.begin(), second.end());
        EXPECT_EQ(first, whole) << function;
    }
}

TEST_F(Tremolo, PositionWrapsModulo2To32)
{
    // The frame after 2^32 - 1 is position 0 again, with its gain of 2/3.
    std::vector<int16_t> buffer{3000, 3000, 3000, -3000};
    // The first frame takes position 2^32 - 1 and is not checked; the second is the one that lands
    // on 0.
    host.process(slot, buffer, 0xffffffffu);
    EXPECT_EQ(buffer[2], 2000);
    EXPECT_EQ(buffer[3], -2000);
}

TEST_F(Tremolo, UntouchedBuffers)
{
    const auto in = mixed16(64);
    // Any bypass other than 0 counts, negative ones too. Three bytes fall short of one 4-byte
    // stereo frame.
    struct Case {
        const char* what;
        int16_t bypass;
        uint32_t bytes, channels, bytesPerSample;
    } cases[] = {
        {"bypass", 1, 256, 2, 2},    {"bypass -3", -3, 256, 2, 2}, {"no whole frame", 0, 3, 2, 2},
        {"mono", 0, 256, 1, 2},      {"24-bit", 0, 255, 2, 3},     {"8-bit", 0, 256, 2, 1},
    };
    for (const auto& c : cases) {
        for (int mode : {0, 1}) {
            set(2, mode, 1000);
            tremolo.bypass[slot] = c.bypass;
            auto b = in;
            // Set by hand, since these rows claim formats and sizes that do not match the vector
            // passed.
            host.info.bufferBytes = c.bytes;
            host.info.channels = c.channels;
            host.info.bytesPerSample = c.bytesPerSample;
            // The square's trough at full depth: the left gain would be 0 here, so a buffer that
            // was processed after all could not pass.
            host.info.bufferPosition = 3000;
            EXPECT_EQ(FXProcessBuffer(slot, b.data()), 0) << c.what;
            EXPECT_EQ(b, in) << c.what;
        }
    }
}

TEST_F(Tremolo, PartialFrameBytesStayUnchanged)
{
    // Frame 1 comes to 3000 * 0.6672 = 2001.6, truncated to 2001. The last frame is there to show
    // that the stray bytes kept their values.
    std::vector<int16_t> b{3000, 3000, 3000, 3000, 3000, 3000};
    host.info.bufferBytes = 11;  // two whole frames and three stray bytes
    host.info.channels = 2;
    host.info.bytesPerSample = 2;
    host.info.bufferPosition = 0;
    FXProcessBuffer(slot, b.data());
    // Frame 1's LFO has just left 0: (1 + 0.5 sin(B)) / 1.5 is 0.6672.
    EXPECT_EQ(b, (std::vector<int16_t>{2000, 2000, 2001, 2001, 3000, 3000}));
}

TEST_F(Tremolo, StoredValuesOutsideTheRangesAreHeld)
{
    // Blocks may hold any value; the sound uses them held to the ranges, so
    // 1 + A never reaches zero and no gain exceeds 1.
    std::vector<int32_t> in32 = mixed32(4000);
    in32[0] = INT32_MIN, in32[1] = INT32_MAX;
    // Each row pairs stored values with the ones they must sound like: depth is held to 0 through
    // 1000 and speed to 1 through 2000.
    struct Case {
        int16_t depth, speed, heldDepth, heldSpeed;
    } cases[] = {
        {-1000, 1000, 0, 1000}, {-32768, -32768, 0, 1}, {1001, 0, 1000, 1},
        {32767, 32767, 1000, 2000}, {2000, 2001, 1000, 2000}, {-1, -5, 0, 1},
    };
    for (const auto& c : cases) {
        for (int function : {0, 1, 2}) {
            for (int mode : {0, 1}) {
                set(function, mode, c.depth, c.speed);
                auto got = in32;
                host.process(slot, got, 1500);
                set(function, mode, c.heldDepth, c.heldSpeed);
                auto expected = in32;
                host.process(slot, expected, 1500);
                ASSERT_EQ(got, expected) << c.depth << " " << c.speed << " " << function << mode;
                // llabs works in 64 bits, since the magnitude of INT32_MIN does not fit in 32.
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_LE(std::llabs(got[i]), std::llabs(in32[i])) << i;
            }
        }
    }
}

TEST(TremoloSound, FullScaleSamplesStayInRange)
{
    // Gains of exactly 1 and exactly 0 on the most negative and positive samples.
    const TremoloSettings square{1000, 1000, 2, 1};
    TremoloInstance instance;
    std::vector<int16_t> b16{INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX};
    // Frames 999 and 1000 lie on the upper plateau, so the left passes whole and the right is
    // silenced. The second call, at 2999 and 3000, swaps the two.
    tremoloProcessWith(instance, b16.data(), 2, 999, 40000, square);
    EXPECT_EQ(b16, (std::vector<int16_t>{INT16_MIN, 0, INT16_MIN, 0}));
    std::vector<int32_t> b32{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    tremoloProcessWith(instance, b32.data(), 2, 2999, 40000, square);
    EXPECT_EQ(b32, (std::vector<int32_t>{0, INT32_MIN, 0, INT32_MIN}));
}

TEST(TremoloSound, SampleRateZeroLeavesTheBufferAlone)
{
    TremoloInstance instance;
    std::vector<int16_t> b{1234, -1234, 1234, -1234};
    // The LFO's step is a division by the rate, so 0 has none. At position 0 this depth would
    // otherwise turn 1234 into 822, so processing would show.
    tremoloProcessWith(instance, b.data(), 2, 0, 0, TremoloSettings{1000, 500, 1, 0});
    EXPECT_EQ(b, (std::vector<int16_t>{1234, -1234, 1234, -1234}));
}

}  // namespace
