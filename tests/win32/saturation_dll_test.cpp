// The saturation library through its exports, and fxrack rendering it.
#include <array>
#include <cstring>

#include "winetest.h"

namespace {

// Record order: threshold, drive, bypass, type, meter point, output volume.
using Record = std::array<int16_t, 6>;

// The array holds its six values without padding, so its 12 bytes are the stored record as it
// stands.
void setRecord(LoadedPlugin& p, const Record& r) { receiveSlot0Record(p, r.data(), sizeof r); }

// The width has to be in the host record before FXBegProcess, because the full scale that
// thresholds are measured against is settled there. With 4 bytes per sample, full scale is the
// 24-bit 8388607.
void begin(LoadedPlugin& p, uint32_t bytesPerSample)
{
    p.info.bytesPerSample = bytesPerSample;
    p.fx().FXBegProcess(0);
}

// The default threshold of -20 dB is a tenth of full scale, 3276.8 for 16 bits: 3276 passes
// untouched and 3277 is the first value bent. The negative half follows a slightly different
// curve, so the two peaks end at 9828 and -9894.
TEST(Virel, DefaultsBendBothHalfWavesOfTape)
{
    LoadedPlugin p("VIREL");
    p.reserve();
    begin(p, 2);
    std::vector<int16_t> b16{3276, 3277, 32767, -32768, 10000, -4000};
    p.process(0, b16, 0);
    EXPECT_EQ(b16, (std::vector<int16_t>{3276, 3276, 9828, -9894, 8337, -3997}));
    // Beginning again with the other width moves the full scale; both peaks again come out near
    // 0.3 of it.
    begin(p, 4);
    std::vector<int32_t> b32{8388607, -8388608};
    p.process(0, b32, 0);
    EXPECT_EQ(b32, (std::vector<int32_t>{2516165, -2533068}));
}

TEST(Virel, TubePassesNegativeHalfWavesAndThresholdZeroPassesAll)
{
    LoadedPlugin p("VIREL");
    p.reserve();
    begin(p, 2);
    // Type 2 is tube. Its positive peak lands on 9828 as with tape, while negative samples pass
    // whole, even at full scale.
    setRecord(p, {-200, 500, 0, 2, 1, 0});
    std::vector<int16_t> tube{32767, -32768, -20000, 100};
    p.process(0, tube, 0);
    EXPECT_EQ(tube, (std::vector<int16_t>{9828, -32768, -20000, 100}));

    // At threshold 0 no sample can exceed full scale, so even the full drive of 1000 has nothing
    // to bend. The new record applies to the next buffer without another FXBegProcess.
    setRecord(p, {0, 1000, 0, 1, 2, 0});
    std::vector<int16_t> all(2 * 4096);
    // The multiplier is odd, so the 8192 products stay distinct when cut to 16 bits and cover both
    // signs.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int16_t>(i * 40503u);
    const auto before = all;
    p.process(0, all, 0);
    EXPECT_EQ(all, before);
}

TEST(Virel, BypassLeavesTheBufferBitIdentical)
{
    LoadedPlugin p("VIREL");
    p.reserve();
    begin(p, 4);
    // Apart from the bypass, these settings alter the sound strongly: the lowest threshold, full
    // drive and +10 dB of output. A stage that ignored the bypass would show.
    setRecord(p, {-400, 1000, 1, 1, 2, 100});
    std::vector<int32_t> samples(2 * 999);
    // The values go far beyond the 24-bit full scale, and bypass must not clip them either.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(i * 2654435761u);
    const auto before = samples;
    p.process(0, samples, 123456);
    EXPECT_EQ(samples, before);
}

// Calling begin() here would defeat the test, as it fixes one full scale. Without it a 16-bit and
// then a 32-bit buffer must each give the peaks that the defaults test gets after a matching
// begin.
TEST(Virel, BeforeAnyBeginEachBufferUsesItsOwnWidth)
{
    LoadedPlugin p("VIREL");  // freshly loaded: no FXBegProcess yet
    p.reserve();
    std::vector<int16_t> b16{32767, -32768};
    std::vector<int32_t> b32{8388607, -8388608};
    p.process(0, b16, 0);
    p.process(0, b32, 0);
    EXPECT_EQ(b16, (std::vector<int16_t>{9828, -9894}));
    EXPECT_EQ(b32, (std::vector<int32_t>{2516165, -2533068}));
}

TEST(Virel, OlderBlocksAreReadAndWrittenBackCurrent)
{
    LoadedPlugin p("VIREL");
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
    std::strcpy(reinterpret_cast<char*>(block.data()), "DIST 1.0");
    block[32 + 3] = 1;
    const Record stored{60, 1000, 0, 2, 3, -300};  // a threshold above full scale is kept
    // Old records start at byte 160 and already have the current 12 bytes, so slot 3 lies at 160 +
    // 36 = 196. Written back it moves to 208 + 36 = 244 and ends the block at 256.
    std::memcpy(&block[196], stored.data(), sizeof stored);
    p.fx().FXReceiveParams(block.data(), 0);
    std::vector<uint8_t> out(fxrack::blockBufferSize, 0);
    EXPECT_EQ(p.fx().FXSendParams(out.data()), 256u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "Sat 1.1");
    EXPECT_EQ(out[35], 1);
    // All six values return unchanged, including the meter point 3, which is neither of the
    // panel's two choices.
    EXPECT_EQ(std::memcmp(&out[208 + 36], stored.data(), sizeof stored), 0);
}

// fxrack renders what the library computes in process, for every file format.
struct RenderCase {
    const char* label;
    uint16_t bits;
    bool isFloat;
    // The typed and stored forms are paired by hand and must agree: curve with satType, and volume
    // in dB with outVolume in tenths, so "2.5" goes with 25.
    const char* curve;
    int16_t satType;
    const char* volume;  // typed dB; tube leaves negative peaks unbent, so it stays below 0 dB
    int16_t outVolume;
};

class VirelRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(VirelRender, MatchesTheSoundComputedInProcess)
{
    const RenderCase& c = GetParam();
    ScratchDir dir;
    const fxrack::WavAudio input = testWav(c.bits, c.isFloat, 2, 20000, 48000);
    fxrack::WavAudio reread, rendered;
    ASSERT_TRUE(renderWithFxrack(dir, "VIREL", input,
                                 {"--set", "satThreshold=-12.5", "--set", "satDrive=73.3", "--set",
                                  std::string("satType=") + c.curve, "--set", std::string("outVolume=") + c.volume,
                                  "--set", "meterPoint=output", "--buffer", "1000", "--start", "4294960000"},
                                 &reread, &rendered));
    EXPECT_EQ(rendered.format, input.format);

    LoadedPlugin p("VIREL", 48000);
    // The typed settings in stored units: -12.5 dB is -125, 73.3 is 733, and the output meter
    // point is 2.
    setRecord(p, {-125, 733, 0, c.satType, 2, c.outVolume});
    // Cut into buffers of 4096 instead of 1000, from the same start just below 2^32, the sound
    // must still match sample for sample.
    const fxrack::WavAudio expected = renderInProcess(p, reread, reread.frames, 4096, 4294960000u);
    EXPECT_EQ(rendered.samples16, expected.samples16);
    EXPECT_EQ(rendered.samples32, expected.samples32);
    // This rules out a match in which neither side processed anything.
    EXPECT_TRUE(rendered.samples16 != reread.samples16 || rendered.samples32 != reread.samples32);
}

// Both curves run at 16 bits; the wider formats take one curve each.
INSTANTIATE_TEST_SUITE_P(Formats, VirelRender,
                         ::testing::Values(RenderCase{"tape16", 16, false, "tape", 1, "2.5", 25},
                                           RenderCase{"tube16", 16, false, "tube", 2, "-3", -30},
                                           RenderCase{"tape24", 24, false, "tape", 1, "2.5", 25},
                                           RenderCase{"tube32", 32, false, "tube", 2, "-3", -30},
                                           RenderCase{"tapeFloat32", 32, true, "tape", 1, "2.5", 25}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
