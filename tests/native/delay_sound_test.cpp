// The delay's sound through the exports: echoes, the feedback filter, the
// gate, the output conversion and the state the routine keeps per slot.
#include <cstring>

#include "delay_fixture.h"
#include "key_cases.h"

namespace {

constexpr double pi = 3.14159265359;

template <class Sample>
void expectEchoes(DelaySlot& t, Sample h, Sample once, Sample twice)
{
    t.begin(sizeof(Sample));
    const size_t Ld = 22050;
    auto in = frames<Sample>(2 * Ld + 50);
    in[0] = h;
    in[1] = static_cast<Sample>(-h);
    const auto out = t.render(in);
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const Sample expected = i == 0 ? h : i == Ld ? once : i == 2 * Ld ? twice : 0;
        ASSERT_EQ(out[2 * i], expected) << i;
        ASSERT_EQ(out[2 * i + 1], static_cast<Sample>(-expected)) << i;
    }
}

TEST_F(DelaySlot, DefaultsEchoAnImpulseAtOneAndTwoDelayLengths)
{
    expectEchoes<int16_t>(*this, 10000, 5011, 1252);
    expectEchoes<int32_t>(*this, 1000000, 501187, 125296);
}

TEST(DelayLength, TimeGoesThroughSinglePrecisionAndStaysWithinTheLine)
{
    struct Case {
        int delayTime;
        uint32_t rate, lineLength, expected;
    } cases[] = {
        {10, 44100, 110250, 440},       // not 441
        {500, 44100, 110250, 22050},    {500, 48000, 120000, 24000},
        {2500, 44100, 110250, 110250},  {2500, 96000, 240000, 240000},
        {2500, 7, 17, 17},              {3000, 44100, 110250, 110250},
        {32767, 44100, 110250, 110250}, {1, 500, 1250, 1},  // half a frame: at least one
        {-5, 44100, 110250, 1},         {-32768, 44100, 110250, 1},
        {500, 999, 2497, 499},          {2500, 4294967295u, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delayLengthFor(c.delayTime, c.rate, c.lineLength), c.expected) << c.delayTime << " " << c.rate;
}

TEST_F(DelaySlot, TenMillisecondsDelayBy440Frames)
{
    begin(2);
    delayParams.delayTime[slot] = 10;
    delayParams.wetLevel[slot] = 100;
    auto in = frames<int16_t>(1000);
    in[2 * 7] = 3000;
    const auto out = render(in);
    EXPECT_EQ(out[2 * 447], 3000);
    EXPECT_EQ(out[2 * 448], 0);
    EXPECT_EQ(out[2 * 887], 750);
}

TEST_F(DelaySlot, WithoutDelayTheOutputIsTheWetLevelAlone)
{
    begin(2);
    delayParams.delayTime[slot] = 0;
    for (const int16_t dry : {0, 100, 112}) {
        delayParams.dryLevel[slot] = dry;
        delayParams.feedback[slot] = static_cast<int16_t>(dry * 10);
        std::vector<int16_t> buffer{10000, -10000, 7, -7, 0, 1};
        host.process(slot, buffer, 123);
        EXPECT_EQ(buffer, (std::vector<int16_t>{5011, -5011, 3, -3, 0, 0})) << dry;
    }
}

TEST_F(DelaySlot, SixteenBitOutputNeverWritesTheMostNegativeValue)
{
    begin(2);
    delayParams.delayTime[slot] = 0;
    struct Case {
        int16_t wet, in, out;
    } cases[] = {
        {100, -32768, -32767}, {100, 32767, 32767},   {101, 29204, 32767},  // 32767.43
        {101, -29204, -32767}, {101, 29205, 32767},   {101, -29205, -32767},
        {112, 32767, 32767},   {112, -32768, -32767}, {112, -8230, -32764},
    };
    for (const auto& c : cases) {
        delayParams.wetLevel[slot] = c.wet;
        std::vector<int16_t> buffer{c.in, c.in};
        host.process(slot, buffer, 0);
        EXPECT_EQ(buffer[0], c.out) << c.wet << " " << c.in;
    }
}

// Stored values that make a gain infinite: the conversion still saturates
// infinities and writes NaN (an infinite gain times 0) as 0.
TEST_F(DelaySlot, InfiniteGainsSaturateAndNaNBecomesSilence)
{
    struct Case {
        const char* what;
        int16_t delayTime, dryLevel, wetLevel;
        int16_t in, out16;
        int32_t out32;
    } cases[] = {
        {"infinite wet gain", 0, 100, 32767, 5, 32767, INT32_MAX},
        {"infinite wet gain, negative", 0, 100, 32767, -5, -32767, INT32_MIN},
        {"infinite dry gain times 0", 500, 32767, 94, 0, 0, 0},
    };
    for (const auto& c : cases) {
        delayParams.delayTime[slot] = c.delayTime;
        delayParams.dryLevel[slot] = c.dryLevel;
        delayParams.wetLevel[slot] = c.wetLevel;
        begin(2);
        std::vector<int16_t> b16{c.in, c.in};
        host.process(slot, b16, 0);
        EXPECT_EQ(b16, (std::vector<int16_t>{c.out16, c.out16})) << c.what;
        begin(4);
        std::vector<int32_t> b32{c.in, c.in};
        host.process(slot, b32, 0);
        EXPECT_EQ(b32, (std::vector<int32_t>{c.out32, c.out32})) << c.what;
    }
}

bool stablePoles(const FilterCoefficients& c) { return std::fabs(c.a2) < 1 && std::fabs(c.a1) < 1 + c.a2; }

// A cutoff at or above half the rate, or at or below 0 Hz, is moved to the
// nearest whole hertz where the poles stay inside the unit circle; above the
// rate too, where the design would be stable but fold the cutoff back.
TEST(DelayFilterDesign, CutoffOutsideTheStableRangeIsHeldToItsNearestEdge)
{
    struct Case {
        uint32_t rate;
        int eqFreq, eqType, held;
    } cases[] = {
        {32000, 16000, 1, 15999}, {32000, 16500, 1, 15999}, {32000, 20000, 2, 15999}, {22050, 11025, 1, 11024},
        {22051, 20000, 3, 11025}, {8000, 5000, 1, 3999},    {44100, 0, 1, 1},         {44100, -1000, 1, 1},
        {44100, -5, 2, 1},        {16000, 16500, 1, 7999},  {8000, 20000, 2, 3999},   {11025, 12025, 0, 5512},
        {48000, 32767, 1, 23999}, {1500, 32767, 2, 749},
    };
    for (const auto& c : cases) {
        const FilterCoefficients f = delayFilterDesign(c.eqFreq, c.eqType, c.rate);
        const FilterCoefficients h = delayFilterDesign(c.held, c.eqType, c.rate);
        EXPECT_TRUE(stablePoles(h)) << c.rate << " " << c.held;
        EXPECT_EQ(std::memcmp(&f, &h, sizeof f), 0) << c.rate << " " << c.eqFreq << " " << c.eqType;
    }
    // At 2000 frames per second and below the prototype's 1000 Hz is no
    // longer below half the rate either.
    for (const uint32_t rate : {3u, 1000u, 1500u, 2000u})
        for (const int freq : {1, 375, 999, 20000})
            for (const int type : {1, 2})
                EXPECT_TRUE(stablePoles(delayFilterDesign(freq, type, rate))) << rate << " " << freq << " " << type;
}

// Every stored cutoff below half the rate, lowpass and highpass (every
// eqType but 1 designs the highpass), against digests of the designs as they
// were before cutoffs from half the rate on were held: bit for bit the same.
TEST(DelayFilterDesign, EveryCutoffBelowHalfTheRateKeepsItsDesign)
{
    struct Case {
        uint32_t rate;
        uint64_t digest;  // FNV-1a over the coefficients' bytes, eqType 1 then 2, eqFreq rising
    } cases[] = {
        {1000, 0xf769c9c7754c99ecull},  {1500, 0x98ccbee88b2f2eefull},   {2000, 0x1caa8cad95f38f25ull},
        {8000, 0x50b4f218bf1d1a8cull},  {11025, 0xad9f5399d8ee7fd0ull},  {16000, 0x111529f916a300b4ull},
        {22050, 0xcfdc8c706f404fa6ull}, {22051, 0xe30cae5da9b833dcull},  {32000, 0x92e7d68e96185039ull},
        {44100, 0x32423743e1926d20ull}, {48000, 0xc576b0d3f72357ebull},  {88200, 0x2316acb3c0889de0ull},
        {96000, 0xe6944516eef1f103ull}, {192000, 0x1e9dd33178b3df1eull},
    };
    for (const auto& c : cases) {
        uint64_t digest = 1469598103934665603ull;
        for (const int type : {1, 2})
            for (int freq = -32768; freq <= 32767 && 2 * int64_t{freq} < c.rate; ++freq) {
                const FilterCoefficients f = delayFilterDesign(freq, type, c.rate);
                unsigned char bytes[sizeof f];
                std::memcpy(bytes, &f, sizeof f);
                for (const unsigned char b : bytes)
                    digest = (digest ^ b) * 1099511628211ull;
            }
        EXPECT_EQ(digest, c.digest) << c.rate;
    }
}

// Through the sound, an impulse and one 100 ms echo at the wet level's
// -6 dB: raising a lowpass cutoff never takes the echo away, and raising a
// highpass cutoff never brings it back, at rates where the window's
// 20000 Hz lies beyond the rate (before, each case marked "was" did).
TEST_F(DelaySlot, RaisingTheCutoffPastTheRateKeepsTheFilterWhereItWas)
{
    struct Case {
        uint32_t rate;
        int16_t eqType, eqFreq;
        bool echo;
    } cases[] = {
        {16000, 1, 7999, true},  {16000, 1, 16000, true},  // was none
        {16000, 1, 16500, true},                            // was -22 dB
        {16000, 1, 20000, true},                            // was -12 dB
        {16000, 2, 7999, false}, {16000, 2, 17000, false},  // was -7.8 dB
        {16000, 2, 20000, false},                           // was -12 dB
        {11025, 1, 11025, true},                            // was none
        {11025, 1, 11525, true},                            // was -22 dB
        {11025, 2, 11525, false},                           // was -7.9 dB
        {8000, 1, 8000, true},                              // was none
        {8000, 1, 8500, true},                              // was -22 dB
        {8000, 2, 8500, false},                             // was -9.4 dB
        {8000, 2, 20000, false},
    };
    for (const auto& c : cases) {
        host.info.sampleRate = c.rate;
        FXChangeRate();
        delayParams.delayTime[slot] = 100;
        delayParams.feedback[slot] = 0;
        delayParams.eqType[slot] = c.eqType;
        delayParams.eqFreq[slot] = c.eqFreq;
        SetUp();
        begin(4);
        auto in = frames<int32_t>(c.rate * 3 / 10);
        in[0] = in[1] = 1000000;
        const auto out = render(in);
        double energy = 0;
        for (size_t i = c.rate / 20; i < out.size() / 2; ++i)
            energy += double(out[2 * i]) * out[2 * i];
        const double echoDb = 10 * std::log10(energy / 1e12 + 1e-30);
        if (c.echo) {
            EXPECT_NEAR(echoDb, -6.02, 0.05) << c.rate << " " << c.eqType << " " << c.eqFreq;
        } else {
            EXPECT_LT(echoDb, -60) << c.rate << " " << c.eqType << " " << c.eqFreq;
        }
    }
}

// What an unstable filter used to leave behind: an overflowed history and
// lines full of NaN, which silenced the slot, dry signal included, for good.
TEST_F(DelaySlot, NonFiniteHistoryAndLinesRecoverByTheNextBuffer)
{
    delayParams.delayTime[slot] = 10;
    delayParams.feedback[slot] = 900;
    delayParams.eqType[slot] = 1;
    auto in = frames<int16_t>(3000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    begin(2);
    const auto clean = render(in, 77, 1000);
    for (const double poison : {NAN, INFINITY, -INFINITY}) {
        begin(2);
        slotInstance<DelayInstance>(slot).history.out[1][0] = poison;
        DelayLinePair& lines = *delayLinesOf(slot);
        for (uint32_t i = 0; i < lines.length; i += 7)
            lines.line[i % 2][i] = NAN;
        EXPECT_EQ(render(in, 77, 1000), clean) << poison;
    }
}

// Through the exports: at 32 kHz a window's 20000 Hz sounds as 15999 Hz, and
// at rates where no cutoff was stable the history stays finite and the dry
// signal passes.
TEST_F(DelaySlot, FeedbackFilterStaysStableAtEveryRate)
{
    struct Case {
        uint32_t rate;
        int16_t eqFreq, eqType, sameAs;
    } cases[] = {{32000, 20000, 1, 15999}, {32000, 16500, 2, 15999}, {22050, -1, 1, 1},
                 {1500, 375, 1, 0},        {2000, 1000, 2, 0}};
    auto in = frames<int16_t>(20000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(((i * 7919) % 2001 - 1000) * 20);
    for (const auto& c : cases) {
        host.info.sampleRate = c.rate;
        FXChangeRate();
        delayParams.delayTime[slot] = 100;
        delayParams.feedback[slot] = 1000;
        delayParams.eqType[slot] = c.eqType;
        delayParams.eqFreq[slot] = c.eqFreq;
        SetUp();
        begin(2);
        const auto out = render(in, 0, 2000);
        for (const double v : {slotInstance<DelayInstance>(slot).history.in[0][0], slotInstance<DelayInstance>(slot).history.in[1][1], slotInstance<DelayInstance>(slot).history.out[0][1],
                               slotInstance<DelayInstance>(slot).history.out[1][0]})
            EXPECT_TRUE(std::isfinite(v)) << c.rate << " " << c.eqFreq;
        // Dry at 0 dB: the last frames are not silent.
        EXPECT_NE(std::vector<int16_t>(out.end() - 200, out.end()), std::vector<int16_t>(200, 0)) << c.rate;
        if (c.sameAs != 0) {
            delayParams.eqFreq[slot] = c.sameAs;
            SetUp();
            begin(2);
            EXPECT_EQ(render(in, 0, 2000), out) << c.rate << " " << c.eqFreq;
        }
    }
}

// A lowpass at 1000 Hz and 44100 is the prototype itself.
TEST(DelayFilterDesign, LowpassAtTheProtoypeCutoffIsThePrototype)
{
    const FilterCoefficients c = delayFilterDesign(1000, 1, 44100);
    EXPECT_EQ(c.b0, 0.004603998);
    EXPECT_EQ(c.b1, 0.009207997);
    EXPECT_EQ(c.b2, 0.004603998);
    EXPECT_EQ(c.a1, -1.799096409);
    EXPECT_EQ(c.a2, 0.817512403);
}

TEST(DelayFilterDesign, HighpassKeepsThePolesAndMirrorsTheZeros)
{
    for (const int type : {2, 3, -1, 32767}) {
        const FilterCoefficients c = delayFilterDesign(1000, type, 44100);
        EXPECT_NEAR(c.a1, -1.799096409, 1e-6) << type;
        EXPECT_NEAR(c.a2, 0.817512403, 1e-6) << type;
        EXPECT_EQ(c.b2, c.b0) << type;
        EXPECT_NEAR(c.b1, -2 * c.b0, 1e-9) << type;
    }
}

// |H| at 0 Hz and at half the rate, and -3 dB at the cutoff, for both kinds.
TEST(DelayFilterDesign, CutoffFollowsTheFrequency)
{
    struct Case {
        int freq, type;
        uint32_t rate;
    } cases[] = {{1000, 1, 44100}, {200, 1, 44100},  {5000, 1, 48000}, {15000, 1, 96000},
                 {1000, 2, 44100}, {200, 2, 44100}, {5000, 3, 48000}, {15000, 2, 96000}};
    for (const auto& c : cases) {
        const FilterCoefficients f = delayFilterDesign(c.freq, c.type, c.rate);
        auto gain = [&](double hz) {
            const double w = 2 * pi * hz / c.rate;
            const double nr = f.b0 + f.b1 * std::cos(w) + f.b2 * std::cos(2 * w);
            const double ni = -f.b1 * std::sin(w) - f.b2 * std::sin(2 * w);
            const double dr = 1 + f.a1 * std::cos(w) + f.a2 * std::cos(2 * w);
            const double di = -f.a1 * std::sin(w) - f.a2 * std::sin(2 * w);
            return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
        };
        const bool lowpass = c.type == 1;
        EXPECT_NEAR(gain(0), lowpass ? 1 : 0, 1e-6) << c.freq << " " << c.type;
        EXPECT_NEAR(gain(c.rate / 2.0), lowpass ? 0 : 1, 1e-6) << c.freq << " " << c.type;
        // The prototype's cutoff is exact at 44100 only.
        if (c.rate == 44100) {
            EXPECT_NEAR(gain(c.freq), std::sqrt(0.5), 0.01) << c.freq << " " << c.type;
        }
    }
}

// Without delay the filter runs on the gated input: the prototype's impulse
// response, with the history found by the parity of each position.
TEST_F(DelaySlot, FilterHistoryIsAddressedByPositionParity)
{
    begin(4);
    delayParams.delayTime[slot] = 0;
    delayParams.eqType[slot] = 1;
    delayParams.wetLevel[slot] = 100;
    const double b0 = 0.004603998, b1 = 0.009207997, b2 = 0.004603998, a1 = -1.799096409, a2 = 0.817512403;
    const double h = 1e6, y0 = b0 * h;
    std::vector<int32_t> impulse{1000000, 0};
    host.process(slot, impulse, 8);
    EXPECT_EQ(impulse[0], static_cast<int32_t>(y0));

    // Position 9 follows 8: the impulse is the latest input.
    const EqHistory after = slotInstance<DelayInstance>(slot).history;
    std::vector<int32_t> next{0, 0};
    host.process(slot, next, 9);
    EXPECT_EQ(next[0], static_cast<int32_t>(b1 * h - a1 * y0));

    // Position 10 sees it as the input before the latest one.
    slotInstance<DelayInstance>(slot).history = after;
    std::vector<int32_t> skipped{0, 0};
    host.process(slot, skipped, 10);
    EXPECT_EQ(skipped[0], static_cast<int32_t>(b2 * h - a2 * y0));
}

TEST_F(DelaySlot, AdjacentBuffersMatchOneLongBufferOnEveryPath)
{
    struct Case {
        int16_t delayTime, eqType, threshold;
    } cases[] = {{500, 0, 0}, {20, 1, 0}, {20, 2, 700}, {0, 1, 0}, {0, 0, 700}, {0, 2, 700}};
    // Bursts with quiet gaps, long enough to open and close the gate.
    auto in = frames<int32_t>(30000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = ((i / 6000) % 2 ? 3000000 : 20000) * ((i * 7) % 5 - 2) / 2;
    for (const uint32_t start : {0u, 0xffffffffu - 11000}) {  // also across the wrap of positions
        for (const auto& c : cases) {
            delayParams.delayTime[slot] = c.delayTime;
            delayParams.eqType[slot] = c.eqType;
            delayParams.gateThreshold[slot] = c.threshold;
            delayParams.feedback[slot] = 700;
            SetUp();
            begin(4);
            const auto whole = render(in, start, 30000);
            SetUp();
            begin(4);
            // Pieces of two scan blocks: the gate sees the same blocks.
            const auto pieces = render(in, start, 2048);
            EXPECT_EQ(whole, pieces) << c.delayTime << " " << c.eqType << " " << c.threshold << " at " << start;
        }
    }
}

TEST_F(DelaySlot, EchoFollowsAHostPositionJump)
{
    begin(2);
    delayParams.wetLevel[slot] = 100;
    auto impulse = frames<int16_t>(4, 20000, 20000);
    host.process(slot, impulse, 1000);
    // The host skips ahead: the echo lands where position 1000 + Ld falls.
    auto later = frames<int16_t>(10);
    host.process(slot, later, 1000 + 22050 - 5);
    EXPECT_EQ(later, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20000, 20000, 20000, 20000, 20000, 20000,
                                           20000, 20000, 0, 0}));
}

TEST_F(DelaySlot, IndexStartsAgainAfterThePositionWraps)
{
    begin(2);
    delayParams.delayTime[slot] = 10;  // 440 frames
    delayParams.wetLevel[slot] = 100;
    delayParams.feedback[slot] = 0;
    const uint32_t at = 0xffffffffu - 2;  // (2^32 - 3) % 440 = 133
    auto in = frames<int16_t>(500);
    in[0] = 9000;
    const auto out = render(in, at);
    // Positions 2^32 - 3 .. 2^32 - 1 use indices 133 to 135, position 0 index 0,
    // so index 133 comes round again at position 133.
    for (size_t i = 1; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], i == 3 + 133 ? 9000 : 0) << i;
}

TEST_F(DelaySlot, FeedbackAbove100PercentIsPinnedAtTwoToThe30)
{
    for (const uint32_t width : {2u, 4u}) {
        begin(width);
        delayParams.delayTime[slot] = 1;  // 44 frames
        delayParams.feedback[slot] = 1250;
        delayParams.wetLevel[slot] = 112;
        if (width == 2) {
            auto in = frames<int16_t>(3000);
            in[0] = 30000;
            in[1] = -30000;
            const auto out = render(in);
            EXPECT_EQ(out[2 * 2992], 32767);
            EXPECT_EQ(out[2 * 2992 + 1], -32767);
        } else {
            auto in = frames<int32_t>(3000);
            in[0] = 30000;
            in[1] = -30000;
            const auto out = render(in);
            EXPECT_EQ(out[2 * 2992], INT32_MAX);
            EXPECT_EQ(out[2 * 2992 + 1], INT32_MIN);
        }
        EXPECT_EQ(delayLinesOf(slot)->line[0][0], 1073741824.0);
        EXPECT_EQ(delayLinesOf(slot)->line[1][0], -1073741824.0);
        EXPECT_EQ(delayLinesOf(slot)->line[0][1], 0.0);
    }
}

TEST_F(DelaySlot, BypassLeavesBufferLinesHistoryAndGateAlone)
{
    begin(2);
    delayParams.eqType[slot] = 2;
    delayParams.delayTime[slot] = 3;
    delayParams.gateThreshold[slot] = 700;
    auto in = frames<int16_t>(3000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    render(in);
    const DelayLinePair lines = *delayLinesOf(slot);
    const std::vector<double> left(lines.line[0], lines.line[0] + lines.length);
    const std::vector<double> right(lines.line[1], lines.line[1] + lines.length);
    const EqHistory history = slotInstance<DelayInstance>(slot).history;
    const GateState gate = slotInstance<DelayInstance>(slot).gate;
    ASSERT_EQ(gate.attacking, 1);

    delayParams.bypass[slot] = 1;
    auto buffer = in;
    EXPECT_EQ(host.process(slot, buffer, 3000), 1);
    EXPECT_EQ(buffer, in);
    EXPECT_EQ(std::vector<double>(lines.line[0], lines.line[0] + lines.length), left);
    EXPECT_EQ(std::vector<double>(lines.line[1], lines.line[1] + lines.length), right);
    EXPECT_EQ(std::memcmp(&slotInstance<DelayInstance>(slot).history, &history, sizeof history), 0);
    EXPECT_EQ(std::memcmp(&slotInstance<DelayInstance>(slot).gate, &gate, sizeof gate), 0);
}

// Gate without delay at 0 dB wet, threshold -20 dB: T = 3276.8 in 16 bits.
struct DelayGate : DelaySlot {
    const double R = 44100;
    const double ka = 2 / (0.001 * 10 * R);   // 10 ms attack
    const double kr = 2 / (0.001 * 200 * R);  // 200 ms release

    void SetUp() override
    {
        DelaySlot::SetUp();
        begin(2);
        delayParams.delayTime[slot] = 0;
        delayParams.wetLevel[slot] = 100;
        delayParams.gateThreshold[slot] = 800;
    }
};

TEST_F(DelayGate, OpensFromSilenceAtTheFirstFrameAboveTheTrigger)
{
    auto in = frames<int16_t>(2048, 3000, 3000);
    for (size_t i = 1100; i < 2048; ++i)
        in[2 * i] = in[2 * i + 1] = 5000;
    in[2 * 1100 + 1] = 0;  // one channel above the trigger is enough
    const auto out = render(in);
    // Block 0 never reaches the trigger; block 1 does at frame 1100.
    for (size_t i = 0; i < 1100; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(out[2 * 1100], 0);  // the attack starts at gain 0
    for (size_t k = 1; k < 600; k += 37) {
        EXPECT_NEAR(out[2 * (1100 + k)], 5000 * (1 - std::pow(10.0, -ka * k)), 1.0) << k;
        EXPECT_NEAR(out[2 * (1100 + k) + 1], 5000 * (1 - std::pow(10.0, -ka * (k + 1))), 1.0) << k;
    }
    // 1.5 attack times on, the gain is exactly 1.
    for (size_t i = 1100 + 662; i < 2048; ++i)
        ASSERT_EQ(out[2 * i], 5000) << i;
}

TEST_F(DelayGate, StaysOpenToTheEndOfALoudBlockThenReleases)
{
    auto in = frames<int16_t>(4 * 1024 + 14000, 3000, 3000);
    for (size_t i = 0; i < 1100; ++i)
        in[2 * i] = in[2 * i + 1] = 5000;
    in[2 * 3000] = -4000;  // block 2 peaks above the trigger
    const auto out = render(in);
    for (size_t i = 1100; i < 3072; ++i)
        ASSERT_EQ(out[2 * i + 1], in[2 * i + 1]) << i;
    // Block 3 stays below: the release starts at its first frame, from gain 1.
    EXPECT_NEAR(out[2 * 3072], 3000, 1);
    for (size_t k = 1; k < 13000; k += 997) {
        EXPECT_NEAR(out[2 * (3072 + k)], 3000 * std::pow(10.0, -kr * k), 1.0) << k;
        EXPECT_NEAR(out[2 * (3072 + k) + 1], 3000 * std::pow(10.0, -kr * (k + 1)), 1.0) << k;
    }
    EXPECT_EQ(slotInstance<DelayInstance>(slot).gate.releasing, 1);
}

TEST_F(DelayGate, ChangingPhaseMidRampKeepsTheGainContinuous)
{
    // Open for one block, close for 2000 frames, open again mid-release.
    auto in = frames<int16_t>(6000, 3000, 3000);
    for (size_t i = 0; i < 1024; ++i)
        in[2 * i] = in[2 * i + 1] = 10000;
    for (size_t i = 4000; i < 6000; ++i)
        in[2 * i] = in[2 * i + 1] = 20000;
    delayParams.gateRelease[slot] = 100;
    const auto out = render(in);
    const double before = out[2 * 3999] / 3000.0, after = out[2 * 4000] / 20000.0;
    EXPECT_GT(before, 0.02);
    EXPECT_NEAR(after, before, 0.01);
    EXPECT_LT(out[2 * 4001], out[2 * 4100]);
}

TEST_F(DelayGate, TriggerFromFullScaleOf32BitBuffers)
{
    begin(4);
    delayParams.gateThreshold[slot] = 1000;  // 0 dB: T = 2^23 exactly
    auto in = frames<int32_t>(2000, 8388608, 8388608);
    auto out = render(in);
    EXPECT_EQ(out[2 * 1999], 0);  // never above T
    in[2 * 500] = 8388609;
    out = render(in);
    EXPECT_EQ(out[2 * 499], 0);
    EXPECT_EQ(out[2 * 1999], 8388608);
}

// Longer buffers than eight scan blocks: each frame still decides with the
// peak of its own 1024-frame block.
TEST_F(DelayGate, BuffersBeyond8192FramesScanEveryBlock)
{
    auto in = frames<int16_t>(20000, 100, 100);
    in[2 * 9300] = 6000;   // block 9
    in[2 * 14000] = 6000;  // block 13, while the gate is open
    const auto out = render(in, 0, 20000);
    for (size_t i = 0; i < 9300; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    // Open from 9300 to the end of block 9, released from block 10 on.
    EXPECT_EQ(out[2 * 10239], 100);
    EXPECT_NEAR(out[2 * 10240], 100, 1);
    EXPECT_LT(out[2 * 11000], 100);
    // Block 13 opens it again at frame 14000, from the gain the release reached.
    EXPECT_NEAR(out[2 * 14000], 6000 * std::pow(10.0, -kr * (14000 - 10240)), 60);
    EXPECT_GT(out[2 * 14335], out[2 * 13999]);
    EXPECT_LT(out[2 * 15000], out[2 * 14335]);
}

TEST_F(DelayGate, AttackAndReleaseBelowOneAreHeldAtOne)
{
    auto in = frames<int16_t>(3000, 100, 100);
    for (size_t i = 0; i < 1024; ++i)
        in[2 * i] = in[2 * i + 1] = 5000;
    delayParams.gateAttack[slot] = 1;
    delayParams.gateRelease[slot] = 1;
    const auto held = render(in);
    for (const int16_t bad : {0, -1, -32768}) {
        SetUp();
        delayParams.gateAttack[slot] = bad;
        delayParams.gateRelease[slot] = bad;
        EXPECT_EQ(render(in), held) << bad;
    }
}

// A held gate skips its frames' count steps in one go: the result is that
// of the steps one by one, each rounded, bit for bit.
TEST(DelayGateCount, SkippingFramesRoundsAsEachStepWould)
{
    std::vector<double> starts = {0.0, -0.0, 4.9e-324, 0.3, 0.9999999999999999, 1.0, 1.5, 3.3, 1023.7, 1e10,
                                  0x1p52 - 0.5, 0x1p53 - 3.0, 0x1p53 - 0.5 * 3, 0x1p53, 0x1p53 + 2.0, 0x1p60,
                                  -5.25, -1e-3, INFINITY, -INFINITY, NAN};
    // Fractional counts just below powers of two, whose crossing rounds.
    uint32_t state = 7;
    for (int k = 1; k < 53; ++k) {
        state = state * 1664525u + 1013904223u;
        starts.push_back(std::ldexp(1.0, k) - 1.0 - (state >> 8) * 0x1p-24 * 64);
        starts.push_back(std::nextafter(std::ldexp(1.0, k) - 2.0, 0.0) + 0x1p-40);
    }
    for (const double start : starts)
        for (const uint32_t frames : {0u, 1u, 2u, 3u, 7u, 64u, 1024u, 8192u}) {
            double stepped = start;
            for (uint32_t i = 0; i < frames; ++i)
                stepped += 1;
            const double skipped = gateCountAfter(start, frames);
            EXPECT_EQ(std::memcmp(&skipped, &stepped, sizeof skipped), 0)
                << std::hexfloat << start << " + " << frames << ": " << skipped << " against " << stepped;
        }
}

TEST_F(DelayGate, GateOffFreezesItsState)
{
    slotInstance<DelayInstance>(slot).gate = GateState{1, 0, 12.5};
    for (const int16_t threshold : {0, -5}) {
        delayParams.gateThreshold[slot] = threshold;
        auto in = frames<int16_t>(2000, 10000, -10000);
        const auto out = render(in);
        EXPECT_EQ(out, in);
        EXPECT_EQ(slotInstance<DelayInstance>(slot).gate.count, 12.5);
    }
}

TEST(DelayKey, EachFieldAloneMakesTheConstantsAgain)
{
    const DelayKey base{{500, 300, 1000, 1, 200, 10, 100, 100, 90}, 44100, 32768.0, 110250};
    expectMadeForEveryKey<DelayKey, DelayConstants, delayConstantsFor>(
        base,
        {
            {"delayTime", changed(base, [](DelayKey& k) { k.settings.delayTime = 501; })},
            {"feedback", changed(base, [](DelayKey& k) { k.settings.feedback = 301; })},
            {"eqFreq", changed(base, [](DelayKey& k) { k.settings.eqFreq = 1001; })},
            {"eqType", changed(base, [](DelayKey& k) { k.settings.eqType = 2; })},
            {"gateThreshold", changed(base, [](DelayKey& k) { k.settings.gateThreshold = 201; })},
            {"gateAttack", changed(base, [](DelayKey& k) { k.settings.gateAttack = 11; })},
            {"gateRelease", changed(base, [](DelayKey& k) { k.settings.gateRelease = 101; })},
            {"dryLevel", changed(base, [](DelayKey& k) { k.settings.dryLevel = 99; })},
            {"wetLevel", changed(base, [](DelayKey& k) { k.settings.wetLevel = 91; })},
            {"sampleRate", changed(base, [](DelayKey& k) { k.sampleRate = 48000; })},
            {"fullScale", changed(base, [](DelayKey& k) { k.fullScale = 8388608.0; })},
            {"lineLength", changed(base, [](DelayKey& k) { k.lineLength = 400; })},
        },
        [](const DelayConstants& a, const DelayConstants& b) {
            return a.delayLength == b.delayLength && a.feedbackGain == b.feedbackGain && a.dryGain == b.dryGain &&
                   a.wetGain == b.wetGain && a.trigger == b.trigger && a.attackRate == b.attackRate &&
                   a.attackInverse == b.attackInverse && a.releaseRate == b.releaseRate &&
                   a.releaseInverse == b.releaseInverse && a.filter.b0 == b.filter.b0 && a.filter.b1 == b.filter.b1 &&
                   a.filter.b2 == b.filter.b2 && a.filter.a1 == b.filter.a1 && a.filter.a2 == b.filter.a2;
        });
}

}  // namespace
