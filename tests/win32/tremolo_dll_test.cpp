// The tremolo/autopan library through its exports, and fxrack rendering it.
#include <cstring>

#include "winetest.h"

namespace {

// One slot's settings as stored. Function is 0 sine, 1 triangle, 2 square; mode is 0 tremolo, 1
// autopan; speed counts hundredths of a hertz and depth tenths of a percent.
struct Record {
    uint8_t function, mode;
    int16_t speed, depth, bypass;
};

void setRecord(LoadedPlugin& p, const Record& r)
{
    // Function and mode take bytes 0 and 1, then three little-endian 16-bit values follow at 2, 4
    // and 6: {2, 0, 1000, 1000, 0} becomes 02 00 e8 03 e8 03 00 00.
    uint8_t record[8] = {r.function, r.mode};
    const int16_t values[3] = {r.speed, r.depth, r.bypass};
    std::memcpy(&record[2], values, sizeof values);
    receiveSlot0Record(p, record, sizeof record);
}

TEST(Lumbaron, DefaultsScaleTheFirstFrameByTwoThirds)
{
    LoadedPlugin p("LUMBARON");
    const int slot = p.reserve();
    std::vector<int16_t> b16{100, -101};
    std::vector<int32_t> b32{3000000, -101};
    EXPECT_EQ(p.process(slot, b16, 0), 0);
    EXPECT_EQ(p.process(slot, b32, 0), 0);
    // Two thirds of 100 is 66.67 and of -101 is -67.33, so the expected values hold only if
    // results are cut towards zero; rounding down would give -68.
    EXPECT_EQ(b16, (std::vector<int16_t>{66, -67}));
    EXPECT_EQ(b32, (std::vector<int32_t>{2000000, -67}));
}

TEST(Lumbaron, FullDepthSquareSilencesTheTroughAndPansTheCrest)
{
    // 10 Hz at 40000 Hz: frame 1000 is the crest, 3000 the trough.
    LoadedPlugin p("LUMBARON", 40000);
    p.reserve();
    // One cycle lasts 4000 frames. At depth 1000 (100 %) mode 0 passes both channels at the crest
    // and silences both at the trough, while mode 1 keeps only the left at the crest and only the
    // right at the trough. Full-scale samples that pass must come out unchanged.
    struct Case {
        uint8_t mode;
        uint32_t position;
        std::vector<int16_t> expected;
    } cases[] = {{0, 1000, {-32768, 32767}}, {0, 3000, {0, 0}}, {1, 1000, {-32768, 0}}, {1, 3000, {0, 32767}}};
    for (const auto& c : cases) {
        setRecord(p, {2, c.mode, 1000, 1000, 0});
        std::vector<int16_t> b{-32768, 32767};
        p.process(0, b, c.position);
        EXPECT_EQ(b, c.expected) << int(c.mode) << " " << c.position;
    }
}

TEST(Lumbaron, TwoSlotsWriteLength224AndTheOldestSpeedIsConverted)
{
    LoadedPlugin p("LUMBARON");
    p.reserve();
    p.reserve();
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
    // Records start at byte 208 and take 8 bytes each, so two slots end at 208 + 2 * 8 = 224.
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 224u);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "TREMOLO/PAN 1.4");
    // Sine, tremolo, speed 0x03e8 = 1000 (10 Hz), depth 0x01f4 = 500 (50 %), bypass off.
    const uint8_t defaults[8] = {0, 0, 0xe8, 0x03, 0xf4, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(&block[208], defaults, 8), 0);
    EXPECT_EQ(std::memcmp(&block[216], defaults, 8), 0);

    for (const char* tag : {"TREMOLO/PAN", "TREMOLO/PAN 1.2"}) {
        std::vector<uint8_t> old(fxrack::blockBufferSize, 0);
        std::strcpy(reinterpret_cast<char*>(old.data()), tag);
        old[32] = 1;
        const uint8_t record[8] = {1, 1, 25, 0, 0x20, 0x03, 0, 0};
        // Blocks under these older tags hold their first record at byte 160 instead of 208.
        std::memcpy(&old[160], record, 8);
        p.fx().FXResetParams(-1);
        p.fx().FXReceiveParams(old.data(), 0);
        std::vector<uint8_t> out(fxrack::blockBufferSize, 0);
        // One record now, 208 + 8: the reset with -1 has dropped the two slots reserved above.
        EXPECT_EQ(p.fx().FXSendParams(out.data()), 216u) << tag;
        const int16_t speed = static_cast<int16_t>(out[210] | out[211] << 8);
        // Under the oldest tag the stored speed is multiplied by ten, 25 becoming 250; the 1.2 tag
        // already uses the current unit, so 25 stays.
        EXPECT_EQ(speed, std::strcmp(tag, "TREMOLO/PAN") == 0 ? 250 : 25) << tag;
        EXPECT_EQ(out[208], 1) << tag;
        EXPECT_EQ(out[209], 1) << tag;
    }
}

// fxrack renders what the library computes in process, for each shape and mode.
struct RenderCase {
    const char* label;
    uint16_t bits;
    const char* function;
    const char* mode;
    Record record;  // the same settings as stored values
};

class LumbaronRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(LumbaronRender, MatchesTheSoundComputedInProcess)
{
    const RenderCase& c = GetParam();
    ScratchDir dir;
    const fxrack::WavAudio input = testWav(c.bits, false, 2, 20000, 48000);
    fxrack::WavAudio reread, rendered;
    ASSERT_TRUE(renderWithFxrack(dir, "LUMBARON", input,
                                 {"--set", std::string("modFunction=") + c.function, "--set",
                                  std::string("modMode=") + c.mode, "--set", "modSpeed=4.35", "--set", "modDepth=85",
                                  "--buffer", "1000", "--start", "4294960000"},
                                 &reread, &rendered));
    EXPECT_EQ(rendered.format, input.format);

    LoadedPlugin p("LUMBARON", 48000);
    setRecord(p, c.record);
    // Buffers of 4096 frames here against 1000 in fxrack: the sound must not depend on where it is
    // cut. The start lies 7296 frames below 2^32, so the 32-bit position wraps to 0 within the
    // 20000 frames.
    const fxrack::WavAudio expected = renderInProcess(p, reread, reread.frames, 4096, 4294960000u);
    EXPECT_EQ(rendered.samples16, expected.samples16);
    EXPECT_EQ(rendered.samples32, expected.samples32);
    // Without this, a library that left the sound untouched on both paths would pass.
    EXPECT_TRUE(rendered.samples16 != reread.samples16 || rendered.samples32 != reread.samples32);
}

// 4.35 Hz typed is 434 hundredths (truncated, as in the window); 85 % is 850.
INSTANTIATE_TEST_SUITE_P(Shapes, LumbaronRender,
                         ::testing::Values(RenderCase{"sine16", 16, "sine", "tremolo", {0, 0, 434, 850, 0}},
                                           RenderCase{"triangle24", 24, "1", "0", {1, 0, 434, 850, 0}},
                                           RenderCase{"square32", 32, "square", "tremolo", {2, 0, 434, 850, 0}},
                                           RenderCase{"autopan16", 16, "triangle", "autopan", {1, 1, 434, 850, 0}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Lumbaron, FxrackRefusesChoicesOutsideTheirSets)
{
    ScratchDir dir;
    std::string why;
    // A good input file has to exist, or the runs below could fail for want of it and not because
    // of the setting.
    ASSERT_TRUE(fxrack::writeWav(dir.file("in.wav"), testWav(16, false, 2, 100), &why)) << why;
    for (const char* set : {"modFunction=3", "modFunction=saw", "modMode=2", "modSpeed=0", "modSpeed=20.01",
                            "modDepth=101", "bypass=maybe"}) {
        std::string output;
        EXPECT_EQ(runFxrack({"render", pluginPath("LUMBARON"), dir.file("in.wav"), dir.file("out.wav"), "--set", set},
                            &output),
                  2)
            << set;
        // The message must name the parameter: for "modSpeed=20.01" the part before the equals
        // sign, "modSpeed", is looked for.
        EXPECT_NE(output.find(std::string(set).substr(0, std::string(set).find('='))), std::string::npos) << output;
    }
}

}  // namespace
