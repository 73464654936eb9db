// The ring modulator's sound and block records, through the exports.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "hostfixture.h"
#include "paramblock.h"
#include "ringmod_params.h"
#include "ringmod_instance.h"
#include "ringmod_sound.h"

namespace {

struct Ringmod : ::testing::Test {
    FakeHost host;
    // Declared after host because members are initialized in that order: reserve needs a finished
    // host.
    int slot = host.reserve();
    RingmodInstance instance{};  // for the routine called directly, not through a slot
};

// Interleaved stereo over the whole 16-bit range: -32768, -24849, -16930 and on, wrapping at the
// top. 7919 is odd, so no value repeats within 65536 samples.
std::vector<int16_t> ramp16(size_t frames)
{
    std::vector<int16_t> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    return s;
}

std::vector<int32_t> ramp32(size_t frames)
{
    std::vector<int32_t> s(2 * frames);
    // The cast comes before the subtraction, which is therefore signed; the values stay within 24
    // bits.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int32_t>((i * 2654435761u) % 16777216) - 8388608;
    return s;
}

TEST_F(Ringmod, DefaultsAtPositionZeroScaleByThreeQuarters)
{
    // The carrier's sine is 0 at position 0, which leaves a gain of 1 - 0.25. -101 * 0.75 = -75.75
    // becomes -75: results are cut toward zero, not rounded down.
    std::vector<int16_t> buffer{100, -101};
    EXPECT_EQ(host.process(slot, buffer, 0), 0);
    EXPECT_EQ(buffer, (std::vector<int16_t>{75, -75}));
}

TEST_F(Ringmod, CarrierPeakAndTroughGiveOneAndOneHalf)
{
    // At 40000 Hz a 500 Hz period is 80 frames: frame 20 is the crest, 60 the trough.
    host.info.sampleRate = 40000;
    // Comes after the rate is stored and before any processing. At the fixture's 44100 Hz the
    // period would be 88.2 frames, and 20 and 60 would miss the extremes.
    FXChangeRate();
    std::vector<int16_t> peak{1000, -1000}, trough{1000, -1000};
    host.process(slot, peak, 20);
    host.process(slot, trough, 60);
    // With depth 0.25 the gain is 0.75 + 0.25 * sine: 1 at the crest, 0.5 at the trough.
    EXPECT_EQ(peak, (std::vector<int16_t>{1000, -1000}));
    EXPECT_EQ(trough, (std::vector<int16_t>{500, -500}));
}

TEST_F(Ringmod, DepthZeroAndBypassAreBitIdentical)
{
    const auto in16 = ramp16(300);
    const auto in32 = ramp32(300);
    // The second case has full depth, so only the bypass can keep its samples. The third takes a
    // depth below 0, held to 0, and a bypass value other than 1. The LFO is at full depth in all
    // of them.
    struct Case {
        int16_t depth, bypass;
    } cases[] = {{0, 0}, {1000, 1}, {-5, 7}};
    for (const auto& c : cases) {
        ringmod.ringDepth[slot] = c.depth;
        ringmod.bypass[slot] = c.bypass;
        ringmod.lfoDepth[slot] = 1000;
        auto b16 = in16;
        auto b32 = in32;
        host.process(slot, b16, 12345);
        host.process(slot, b32, 12345);
        EXPECT_EQ(b16, in16) << c.depth;
        EXPECT_EQ(b32, in32) << c.depth;
    }
}

TEST_F(Ringmod, AdjacentBuffersMatchOneLongBuffer)
{
    ringmod.lfoDepth[slot] = 700;
    ringmod.ringDepth[slot] = 900;
    // This is 2^32 - 501, so frame 501 of the first buffer is position 0, and the second buffer
    // starts at position 499.
    const uint32_t start = 0xffffffffu - 500;  // also crosses the 2^32 wrap
    auto whole = ramp32(3000);
    // Both parts are copied before whole is processed, since process writes into the buffer it is
    // given.
    auto first = std::vector<int32_t>(whole.begin(), whole.begin() + 2 * 1000);
    auto second = std::vector<int32_t>(whole.begin() + 2 * 1000, whole.end());
    host.process(slot, whole, start);
    host.process(slot, first, start);
    host.process(slot, second, start + 1000);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
}

TEST_F(Ringmod, SamePositionSameResultOtherPositionDiffers)
{
    // The phases come from the position, not from earlier calls: the second call at 777 must not
    // go on from where the first ended.
    const auto in = ramp16(512);
    auto a = in, b = in, c = in;
    host.process(slot, a, 777);
    host.process(slot, b, 777);
    host.process(slot, c, 778);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(Ringmod, PositionWrapsModulo2To32)
{
    // Frame 2^32 - 1 + 1 is position 0 again: its gain is 0.75.
    std::vector<int16_t> buffer{1000, 1000, 1000, -1000};
    host.process(slot, buffer, 0xffffffffu);
    EXPECT_EQ(buffer[2], 750);
    EXPECT_EQ(buffer[3], -750);
}

TEST_F(Ringmod, ZeroFrequencyGivesTheConstantOneMinusDepth)
{
    // Without a frequency the carrier's phase stays 0, and the LFO, which sweeps in proportion to
    // it, has nothing to move. The gain is 1 - 0.4 at every position, so 10000 becomes 6000.
    ringmod.ringFreq[slot] = 0;
    ringmod.lfoDepth[slot] = 1000;
    ringmod.ringDepth[slot] = 400;
    std::vector<int16_t> buffer(2 * 64, 10000);
    host.process(slot, buffer, 99999);
    EXPECT_EQ(buffer, std::vector<int16_t>(2 * 64, 6000));
}

TEST_F(Ringmod, LfoSweepsTheCarrierBetweenZeroAndTwiceTheFrequency)
{
    // Instantaneous frequency F * (1 - dL * cos(wL * n)): 0 Hz at n = 0 and
    // 2 F at n = R / 2 for a 1 Hz LFO at full depth.
    const RingmodSettings s{1000, 1000, 100, 1000};
    const double R = 44100;
    const double wC = 2 * 3.14159265359 * 1000 / R, wL = 2 * 3.14159265359 * 1.0 / R;
    // The index is the frequency swing over the LFO's frequency, 1000 Hz / 1 Hz. With it K * wL
    // equals wC, so the slope of the phase is wC * (1 - cos(wL * n)).
    const double K = 1000.0 / 1.0;
    auto phase = [&](double n) { return wC * n - K * std::sin(wL * n); };
    // Half the difference between the neighbouring frames is the phase step per frame; divided by
    // wC and times 1000 it is in Hz.
    EXPECT_NEAR((phase(1) - phase(-1)) / 2 / wC * 1000, 0.0, 0.01);
    EXPECT_NEAR((phase(R / 2 + 1) - phase(R / 2 - 1)) / 2 / wC * 1000, 2000.0, 0.01);
    // The routine follows the same phase: gain sin(phase) at full depth.
    std::vector<int32_t> buffer{1000000, 1000000};
    ringmodProcessWith(instance, buffer.data(), 1, 22050, 44100, s);
    EXPECT_EQ(buffer[0], static_cast<int32_t>(1000000 * std::sin(phase(22050))));
}

TEST_F(Ringmod, StoredValuesOutsideTheRangesAreHeld)
{
    // Stored values are held to their ranges when processed. The first case gives depth 1000 and
    // LFO speed 1, the second frequency and depth 0, the third 5000, 1000, 5000 and 1000. The
    // speed stops at 1, not 0, because the sweep's index divides by it.
    struct Case {
        int16_t freq, depth, speed, lfoDepth;
    } cases[] = {{500, 32767, 0, 1000}, {-300, -32768, -5, -1000}, {32767, 1000, 32767, 32767}};
    auto in16 = std::vector<int16_t>(2 * 4096, -32768);
    // A step of 3 through interleaved pairs puts the positive extreme in the left and right
    // channels by turns.
    for (size_t i = 0; i < in16.size(); i += 3)
        in16[i] = 32767;
    for (const auto& c : cases) {
        ringmod.ringFreq[slot] = c.freq;
        ringmod.ringDepth[slot] = c.depth;
        ringmod.lfoSpeed[slot] = c.speed;
        ringmod.lfoDepth[slot] = c.lfoDepth;
        auto held = in16;
        host.process(slot, held, 0);
        // The same as the values clamped to their ranges.
        const RingmodSettings clamped{std::clamp<int>(c.freq, 0, 5000), std::clamp<int>(c.depth, 0, 1000),
                                      std::clamp<int>(c.speed, 1, 5000), std::clamp<int>(c.lfoDepth, 0, 1000)};
        auto expected = in16;
        ringmodProcessWith(instance, expected.data(), 4096, 0, 44100, clamped);
        EXPECT_EQ(held, expected) << c.freq << " " << c.depth << " " << c.speed;
    }
}

TEST(RingmodSound, MostNegativeSampleTimesMinusOneSaturates)
{
    // Full depth at the carrier trough: 5000 Hz at 20000 Hz puts it at frame 3.
    const RingmodSettings s{5000, 1000, 500, 0};
    RingmodInstance instance{};
    std::vector<int16_t> b16{-32768, 32767, -32768, 32767, -32768, 32767, -32768, 32767};
    ringmodProcessWith(instance, b16.data(), 4, 0, 20000, s);
    EXPECT_EQ(b16[6], 32767);
    EXPECT_EQ(b16[7], -32767);
    std::vector<int32_t> b32{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    ringmodProcessWith(instance, b32.data(), 4, 0, 20000, s);
    EXPECT_EQ(b32[6], INT32_MAX);
    EXPECT_EQ(b32[7], -INT32_MAX);
}

TEST(RingmodSound, SampleRateZeroLeavesTheBufferAlone)
{
    // At a real rate, position 0 with this depth would turn 1234 into 925. Rate 0 gives no phase
    // step to compute, so the samples must come back untouched.
    std::vector<int16_t> b{1234, -1234};
    RingmodInstance instance{};
    ringmodProcessWith(instance, b.data(), 1, 0, 0, RingmodSettings{500, 250, 500, 0});
    EXPECT_EQ(b, (std::vector<int16_t>{1234, -1234}));
}

using Block = std::array<uint8_t, 208 + 10 * 44>;

// A block holds the tag with its terminator at 0, one in-use byte per slot from 32, and the
// records from 208, or from 160 in the older formats.
void tagBlock(Block& block, const char* tag) { std::strcpy(reinterpret_cast<char*>(block.data()), tag); }

TEST_F(Ringmod, DefaultsAndResetValues)
{
    ringmod.ringFreq[slot] = 1;
    ringmod.lfoDepth[slot] = 1;
    FXResetParams(slot);
    EXPECT_EQ(ringmod.ringFreq[slot], 500);
    EXPECT_EQ(ringmod.ringDepth[slot], 250);
    EXPECT_EQ(ringmod.lfoSpeed[slot], 500);
    EXPECT_EQ(ringmod.lfoDepth[slot], 0);
    EXPECT_EQ(ringmod.bypass[slot], 0);
}

TEST_F(Ringmod, OnlySlotFiveInUseWritesItsRecordAt258)
{
    // The fixture holds slot 0, so five more reach slot 5; the resets then free slots 0 to 4.
    for (int i = 0; i < 5; ++i)
        host.reserve();
    for (int s = 0; s < 5; ++s)
        FXResetParams(s);
    ringmod.ringFreq[5] = 4321;
    ringmod.ringDepth[5] = -2;
    ringmod.bypass[5] = 1;
    ringmod.lfoSpeed[5] = 0;
    ringmod.lfoDepth[5] = 999;
    Block block;
    block.fill(0);
    // The block ends with the record of the highest slot in use: 208 + 10 * 5 = 258, plus 10
    // bytes.
    EXPECT_EQ(FXSendParams(block.data()), 268u);
    EXPECT_EQ(std::memcmp(block.data(), "RING MOD 1.4", 13), 0);
    for (int i = 32; i < 76; ++i)
        EXPECT_EQ(block[i], i == 37 ? 1 : 0);
    // Little-endian words in the order frequency, depth, bypass, LFO speed, LFO depth: 4321 is
    // 0x10e1, -2 is 0xfffe, 999 is 0x03e7. Values outside the ranges are written as stored.
    const uint8_t expected[10] = {0xe1, 0x10, 0xfe, 0xff, 1, 0, 0, 0, 0xe7, 0x03};
    EXPECT_EQ(std::memcmp(&block[258], expected, 10), 0);
}

TEST_F(Ringmod, TwoSlotsReportLength228)
{
    host.reserve();
    Block block{};
    EXPECT_EQ(FXSendParams(block.data()), 228u);
    // The frequencies of slots 0 and 1, then at 218 + 6 the LFO speed of slot 1.
    EXPECT_EQ(readLe16(&block[208]), 500);
    EXPECT_EQ(readLe16(&block[218]), 500);
    EXPECT_EQ(readLe16(&block[224]), 500);
}

TEST_F(Ringmod, ThreeSlotsReportLength238)
{
    host.reserve();
    host.reserve();
    Block block{};
    EXPECT_EQ(FXSendParams(block.data()), 238u);
}

TEST_F(Ringmod, OldestFormatKeepsTheLfoOfTheSlot)
{
    // Records of this format have 6 bytes, without an LFO. Slot 3 starts at 160 + 18 = 178, and
    // its LFO settings must stay at their defaults.
    Block block{};
    tagBlock(block, "RING MOD");
    block[32 + 3] = 1;
    writeLe16(&block[160 + 6 * 3 + 0], 1200);
    writeLe16(&block[160 + 6 * 3 + 2], 9999);  // kept as stored
    writeLe16(&block[160 + 6 * 3 + 4], 1);
    writeLe16(&block[160 + 6 * 3 + 6], 77);  // the next slot's record, not an LFO
    FXResetParams(-1);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(ringmod.ringFreq[3], 1200);
    EXPECT_EQ(ringmod.ringDepth[3], 9999);
    EXPECT_EQ(ringmod.bypass[3], 1);
    EXPECT_EQ(ringmod.lfoSpeed[3], 500);
    EXPECT_EQ(ringmod.lfoDepth[3], 0);

    Block out{};
    // Sent again in the current format with 10-byte records: 208 + 10 * 4, as slot 3 is the
    // highest in use.
    EXPECT_EQ(FXSendParams(out.data()), 248u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "RING MOD 1.4");
    EXPECT_EQ(readLe16(&out[208 + 30]), 1200);
    EXPECT_EQ(readLe16(&out[208 + 30 + 6]), 500);
}

TEST_F(Ringmod, Version12ReadsSlotsBelow32WithTheirLfo)
{
    // All 44 slots are in use, so the test can tell those the block covers from those it does not.
    // Slot 0 is covered and not flagged, so it is freed; slot 35 lies past the 32 and keeps its
    // value and its use.
    for (int i = 1; i < 44; ++i)
        host.reserve();
    ringmod.ringFreq[35] = 35;
    Block block{};
    tagBlock(block, "RING MOD 1.2");
    block[32 + 31] = 1;
    writeLe16(&block[160 + 10 * 31 + 6], 0);  // an LFO speed of 0 is taken as stored
    writeLe16(&block[160 + 10 * 31 + 8], 640);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(ringmod.lfoSpeed[31], 0);
    EXPECT_EQ(ringmod.lfoDepth[31], 640);
    EXPECT_EQ(ringmod.ringFreq[35], 35);
    EXPECT_EQ(SlotTable[35], 1);
    EXPECT_EQ(SlotTable[0], 0);
}

TEST_F(Ringmod, NearMissTagsChangeNothing)
{
    // The whole tag must match, with its case and its end: the list has an unknown version, a
    // longer tag, a trailing space and a shortened one.
    for (const char* tag : {"RING MOD 1.3", "ring mod", "RING MOD 1.4x", "RING MOD ", "RING MO"}) {
        Block block{};
        tagBlock(block, tag);
        block[32] = 1;
        // Slot 0 gets frequency 1 in both places a record can start, so a block accepted under
        // either layout would replace the 500.
        writeLe16(&block[208], 1);
        writeLe16(&block[160], 1);
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(ringmod.ringFreq[0], 500) << tag;
        EXPECT_EQ(inUseCount, 1u) << tag;
    }
}

}  // namespace
