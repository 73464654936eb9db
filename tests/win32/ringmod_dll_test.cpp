// The ring modulator library through its exports, and fxrack rendering it.
#include <cmath>
#include <cstring>

#include "winetest.h"

namespace {

// The order of the five values is the layout of the stored record. They are in stored units, not
// typed ones: depth 800 stands for a typed 80, LFO depth 350 for 35.
void setRecord(LoadedPlugin& p, int16_t freq, int16_t depth, int16_t bypass, int16_t speed, int16_t lfoDepth)
{
    const int16_t values[5] = {freq, depth, bypass, speed, lfoDepth};
    receiveSlot0Record(p, values, sizeof values);
}

// The default depth, 250 of 1000, takes a quarter off the frame at position 0, and the result is
// cut toward zero: -101 gives -75.75, then -75. Rounding to nearest would give -76 and, in the
// 32-bit buffer, -750001.
TEST(Pelko, DefaultsScaleTheFirstFrameByThreeQuarters)
{
    LoadedPlugin p("PELKO");
    const int slot = p.reserve();
    std::vector<int16_t> b16{100, -101};
    std::vector<int32_t> b32{1000000, -1000001};
    EXPECT_EQ(p.process(slot, b16, 0), 0);
    EXPECT_EQ(p.process(slot, b32, 0), 0);
    EXPECT_EQ(b16, (std::vector<int16_t>{75, -75}));
    EXPECT_EQ(b32, (std::vector<int32_t>{750000, -750000}));
}

TEST(Pelko, DepthZeroAndBypassLeaveTheBufferBitIdentical)
{
    LoadedPlugin p("PELKO");
    p.reserve();
    // The first pass has depth 0 without bypass, the second full depth with bypass, so each
    // condition must keep the buffer unchanged by itself.
    for (int16_t bypass : {0, 1}) {
        setRecord(p, 700, bypass ? 1000 : 0, bypass, 300, 1000);
        std::vector<int32_t> samples(2 * 999);
        // The odd multiplier wraps and scatters the samples over the whole 32-bit range in both
        // signs, so a lost low bit or a clipped peak would show.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int32_t>(i * 2654435761u);
        const auto before = samples;
        p.process(0, samples, 123456);
        EXPECT_EQ(samples, before) << "bypass " << bypass;
    }
}

TEST(Pelko, SlotFiveAloneWritesTheDocumentedBlock)
{
    LoadedPlugin p("PELKO");
    for (int i = 0; i < 6; ++i)
        p.reserve();
    // Slots 0 to 5 were reserved; resetting the first five leaves unused slots below the one in
    // use.
    for (int s = 0; s < 5; ++s)
        p.fx().FXResetParams(s);
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
    // The length runs to the end of the highest slot in use, gaps included: 208 + 6 * 10 = 268.
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 268u);
    // Thirteen bytes take in the terminating null, so a longer name would fail.
    EXPECT_EQ(std::memcmp(block.data(), "RING MOD 1.4", 13), 0);
    // From byte 32 there is one flag byte for each slot; slot 5 sets byte 37.
    for (int i = 32; i < 76; ++i)
        EXPECT_EQ(block[i], i == 37 ? 1 : 0) << i;
    // Slot 5's record starts at 208 + 5 * 10 = 258. Its values are little-endian, 0xf4 0x01 being
    // 500, so it reads 500, 250, 0, 500, 0.
    const uint8_t defaults[10] = {0xf4, 0x01, 0xfa, 0x00, 0, 0, 0xf4, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(&block[258], defaults, 10), 0);
    // The buffer was zeroed beforehand, so a nonzero byte here would mean a write past the
    // returned length.
    EXPECT_EQ(block[268], 0);

    std::vector<uint8_t> three(fxrack::blockBufferSize);
    // Slot -1 resets all slots, so the next three reservations take 0 to 2 and the length drops to
    // 208 + 3 * 10.
    p.fx().FXResetParams(-1);
    for (int i = 0; i < 3; ++i)
        p.reserve();
    EXPECT_EQ(p.fx().FXSendParams(three.data()), 238u);
}

TEST(Pelko, OlderBlocksAreReadAndWrittenBackCurrent)
{
    LoadedPlugin p("PELKO");
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
    std::strcpy(reinterpret_cast<char*>(block.data()), "RING MOD");
    block[32 + 3] = 1;
    const int16_t oldest[3] = {1200, 400, 0};
    // The old layout has 6-byte records from byte 160, which puts slot 3 at 178. Written back, the
    // same slot lies at 208 + 3 * 10 = 238 and ends the block at 248.
    std::memcpy(&block[160 + 6 * 3], oldest, sizeof oldest);
    p.fx().FXReceiveParams(block.data(), 0);
    std::vector<uint8_t> out(fxrack::blockBufferSize, 0);
    EXPECT_EQ(p.fx().FXSendParams(out.data()), 248u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "RING MOD 1.4");
    const int16_t expected[5] = {1200, 400, 0, 500, 0};  // the LFO keeps its defaults
    EXPECT_EQ(std::memcmp(&out[208 + 30], expected, sizeof expected), 0);
}

// fxrack renders what the library computes in process, for every file format.
struct RenderCase {
    const char* label;
    uint16_t bits;
    bool isFloat;
    bool extensible;
};

class PelkoRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PelkoRender, MatchesTheSoundComputedInProcess)
{
    const RenderCase& c = GetParam();
    ScratchDir dir;
    fxrack::WavAudio input = testWav(c.bits, c.isFloat, 2, 20000, 48000);
    if (c.extensible) {
        // An extensible format is 40 bytes: the 16 basic ones, the 2-byte extra size, then the 22
        // bytes it announces. The sub-format's first byte carries the real tag, 3 for float or 1
        // for PCM.
        input.format.resize(40);
        const uint16_t tag = 0xfffe, extra = 22, valid = c.bits;
        const uint32_t mask = 3;
        std::memcpy(&input.format[0], &tag, 2);
        std::memcpy(&input.format[16], &extra, 2);
        std::memcpy(&input.format[18], &valid, 2);
        std::memcpy(&input.format[20], &mask, 4);
        const uint8_t sub[16] = {uint8_t(c.isFloat ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        std::memcpy(&input.format[24], sub, 16);
    }
    fxrack::WavAudio reread, rendered;
    // The start lies 7296 below 2^32, so a 32-bit sample position wraps to 0 during a longer
    // render.
    ASSERT_TRUE(renderWithFxrack(dir, "PELKO", input,
                                 {"--set", "ringFreq=1234", "--set", "ringDepth=80", "--set", "lfoSpeed=0.29", "--set",
                                  "lfoDepth=35", "--buffer", "1000", "--start", "4294960000"},
                                 &reread, &rendered));
    EXPECT_EQ(rendered.format, input.format);

    LoadedPlugin p("PELKO", 48000);
    setRecord(p, 1234, 800, 0, 28, 350);  // 0.29 Hz typed is 28 hundredths, as in the window
    // The buffer size differs on purpose from the 1000 given to fxrack: the sound must not depend
    // on how it is cut up.
    const fxrack::WavAudio expected = renderInProcess(p, reread, reread.frames, 4096, 4294960000u);
    EXPECT_EQ(rendered.samples16, expected.samples16);
    EXPECT_EQ(rendered.samples32, expected.samples32);
    // Two renders that both left the input alone would pass the comparisons above, so some sample
    // has to differ from it.
    EXPECT_TRUE(rendered.samples16 != reread.samples16 || rendered.samples32 != reread.samples32);
}

// The labels become test name suffixes, which GoogleTest requires to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, PelkoRender,
                         ::testing::Values(RenderCase{"pcm16", 16, false, false}, RenderCase{"pcm24", 24, false, false},
                                           RenderCase{"pcm32", 32, false, false},
                                           RenderCase{"float32", 32, true, false},
                                           RenderCase{"extensible24", 24, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
