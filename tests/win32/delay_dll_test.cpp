// The delay library through its exports, and fxrack rendering it.
#include <algorithm>
#include <array>
#include <cstring>

#include "winetest.h"

namespace {

using Record = std::array<int16_t, 10>;
// Ten 16-bit fields, in order: delayTime, feedback, eqFreq, eqType, gateThreshold, gateAttack,
// gateRelease, dryLevel, wetLevel, bypass. The tests index and compare them by position, so the
// order must match the stored layout.
constexpr Record defaults{500, 250, 1000, 0, 0, 10, 200, 100, 94, 0};

// Slot 0 in use with the given record, as when a project opens.
void setRecord(LoadedPlugin& p, const Record& r) { receiveSlot0Record(p, r.data(), sizeof r); }

TEST(Talven, ProcessBufferReportsEveryBufferItHandsTheRoutine)
{
    LoadedPlugin p("TALVEN");
    const int slot = p.reserve();
    p.info.bytesPerSample = 2;
    p.fx().FXBegProcess(slot);
    std::vector<int16_t> b16(2 * 64, 1000);
    std::vector<int32_t> b32(2 * 64, 1000);
    // The result is 1 for either sample width, and below also when the samples come back
    // unchanged, so it can't be read as a sign that the sound was altered.
    EXPECT_EQ(p.process(slot, b16, 0), 1);
    EXPECT_EQ(p.process(slot, b32, 0), 1);

    Record bypassed = defaults;
    bypassed[9] = 1;
    setRecord(p, bypassed);
    // A constant nonzero input makes any gain or echo visible; silence would pass the comparison
    // whatever the delay did.
    const std::vector<int16_t> in(2 * 64, -1234);
    auto buffer = in;
    EXPECT_EQ(p.process(0, buffer, 0), 1);
    EXPECT_EQ(buffer, in);

    // Slot 7 was never acquired: no lines, so the delay leaves the buffer alone.
    buffer = in;
    EXPECT_EQ(p.process(7, buffer, 0), 1);
    EXPECT_EQ(buffer, in);
}

TEST(Talven, SlotZeroWithTheDefaultsWritesItsRecord)
{
    LoadedPlugin p("TALVEN");
    p.reserve();
    // The 0xee fill shows up any byte the library leaves unwritten; the zeros expected below must
    // really have been stored.
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0xee);
    // The first record starts at byte 208 and takes 20 bytes, giving 228. Reserving a second slot
    // adds another 20, giving 248.
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 228u);
    // Ten bytes take in the terminating null after the nine characters.
    EXPECT_EQ(std::memcmp(block.data(), "Delay 1.1", 10), 0);
    EXPECT_EQ(block[32], 1);
    for (int i = 33; i < 76; ++i)
        EXPECT_EQ(block[i], 0) << i;
    Record written;
    std::memcpy(written.data(), &block[208], sizeof written);
    EXPECT_EQ(written, defaults);
    p.reserve();
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 248u);
}

TEST(Talven, EchoesLandAtTheDelayLengthOfTheCurrentRate)
{
    for (const uint32_t rate : {44100u, 48000u}) {
        // Loaded at 44100 in both passes, so the 48000 pass holds only if FXChangeRate makes the
        // delay follow the new rate.
        LoadedPlugin p("TALVEN", 44100);
        p.reserve();
        p.info.sampleRate = rate;
        p.fx().FXChangeRate();
        p.info.bytesPerSample = 2;
        p.fx().FXBegProcess(0);
        // The default delayTime of 500 ms is half a second of frames: 22050 at 44100, 24000 at
        // 48000.
        const size_t Ld = rate / 2;
        std::vector<int16_t> samples(2 * (2 * Ld + 10));
        samples[0] = 10000;
        samples[1] = -10000;
        // Buffers of 4096 frames are shorter than the delay, so an echo must survive several
        // calls. The last buffer holds whatever remains.
        for (size_t start = 0; start < samples.size() / 2; start += 4096) {
            std::vector<int16_t> buffer(samples.begin() + 2 * start,
                                        samples.begin() + 2 * std::min(samples.size() / 2, start + 4096));
            EXPECT_EQ(p.process(0, buffer, static_cast<uint32_t>(start)), 1);
            std::copy(buffer.begin(), buffer.end(), samples.begin() + 2 * start);
        }
        // Frame 0 carries the dry impulse itself, so the check for echoes and silence starts after
        // it.
        for (size_t i = 1; i < samples.size() / 2; ++i) {
            // The wet level 94 is -6 dB, a gain of about 0.50119: 10000 becomes 5011.87, cut to
            // 5011. The second echo also takes the 25% feedback: 1252.97, cut to 1252. Cutting
            // toward zero keeps the right channel the exact negative.
            const int16_t expected = i == Ld ? 5011 : i == 2 * Ld ? 1252 : 0;
            ASSERT_EQ(samples[2 * i], expected) << rate << " " << i;
            ASSERT_EQ(samples[2 * i + 1], -expected) << rate << " " << i;
        }
    }
}

TEST(Talven, SetNamesStoreTheWindowsUnits)
{
    ScratchDir dir;
    std::string why, output;
    ASSERT_TRUE(fxrack::writeWav(dir.file("in.wav"), testWav(16, false, 2, 100), &why)) << why;
    const std::string blockFile = dir.file("delay.blk");
    ASSERT_EQ(runFxrack({"render", pluginPath("TALVEN"), dir.file("in.wav"), dir.file("out.wav"), "--set",
                         "delayTime=0", "--set", "feedback=2.5", "--set", "eqFreq=440", "--set", "eqType=highpass",
                         "--set", "gateThreshold=-20.5", "--set", "gateAttack=1", "--set", "gateRelease=5000",
                         "--set", "dryLevel=-inf", "--set", "wetLevel=12", "--set", "bypass=on", "--save-params",
                         blockFile},
                        &output),
              0)
        << output;
    std::vector<uint8_t> block;
    ASSERT_TRUE(fxrack::readFileBytes(blockFile, &block, &why)) << why;
    ASSERT_EQ(block.size(), 228u);
    Record stored;
    std::memcpy(stored.data(), &block[208], sizeof stored);
    // Feedback is stored in tenths of a percent, 2.5 as 25. Levels are dB plus 100, so 12 gives
    // 112, with 0 for -inf. The threshold is 1000 plus ten times the dB: -20.5 gives 795.
    EXPECT_EQ(stored, (Record{0, 25, 440, 2, 795, 1, 5000, 0, 112, 1}));

    ASSERT_EQ(runFxrack({"render", pluginPath("TALVEN"), dir.file("in.wav"), dir.file("out.wav"), "--set",
                         "gateThreshold=off", "--set", "wetLevel=-100", "--set", "eqType=0", "--save-params",
                         blockFile},
                        &output),
              0)
        << output;
    ASSERT_TRUE(fxrack::readFileBytes(blockFile, &block, &why)) << why;
    // Fields are two bytes wide, so offsets 8, 16 and 6 are the low bytes of gateThreshold,
    // wetLevel and eqType. Both "off" and -100 dB store 0.
    EXPECT_EQ(block[208 + 8], 0);
    EXPECT_EQ(block[208 + 16], 0);
    EXPECT_EQ(block[208 + 6], 0);

    // An unknown choice name or a number out of range must end with status 2 and a message quoting
    // the setting, not be clamped.
    for (const char* bad : {"eqType=bandpass", "delayTime=2501", "gateThreshold=1", "wetLevel=inf", "feedback=-1"}) {
        EXPECT_EQ(runFxrack({"render", pluginPath("TALVEN"), dir.file("in.wav"), dir.file("bad.wav"), "--set", bad},
                            &output),
                  2)
            << bad;
        EXPECT_NE(output.find(std::string("--set ") + bad), std::string::npos) << output;
    }
}

// fxrack renders, tail included, what the library computes in process when
// the host hands it the same buffers.
struct RenderCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    uint16_t bits;
    std::vector<std::string> sets;
    // The same settings as `sets`, in stored units; fields that `sets` doesn't name must hold the
    // defaults, or the two renders differ.
    Record record;
};

class TalvenRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(TalvenRender, MatchesTheSoundComputedInProcess)
{
    const RenderCase& c = GetParam();
    // These must agree with the options below: half a second of tail at 48000 is 24000 frames. The
    // start lies 7296 frames before the 32-bit position wraps, so the wrap falls inside the eighth
    // buffer of 1000.
    const uint32_t rate = 48000, frames = 20000, tail = 24000, buffer = 1000, start = 4294960000u;
    ScratchDir dir;
    std::vector<std::string> options{"--tail", "0.5", "--buffer", "1000", "--start", "4294960000"};
    for (const auto& set : c.sets) {
        options.push_back("--set");
        options.push_back(set);
    }
    fxrack::WavAudio input, rendered;
    ASSERT_TRUE(renderWithFxrack(dir, "TALVEN", testWav(c.bits, false, 2, frames, rate), options, &input, &rendered));
    ASSERT_EQ(rendered.frames, frames + tail);

    LoadedPlugin p("TALVEN", rate);
    setRecord(p, c.record);
    const fxrack::WavAudio expected = renderInProcess(p, input, frames + tail, buffer, start);
    EXPECT_EQ(rendered.samples16, expected.samples16);
    EXPECT_EQ(rendered.samples32, expected.samples32);
    // Guards against two silent tails comparing equal. With a delayTime of 0 there are no echoes
    // to expect.
    if (c.record[0] != 0) {  // the echoes ring into the tail
        const auto& out16 = expected.samples16;
        const auto& out32 = expected.samples32;
        // Samples are interleaved stereo, so the tail begins at index 2 * frames.
        const bool tailSounds = c.bits == 16
            ? std::any_of(out16.begin() + 2 * frames, out16.end(), [](int16_t v) { return v != 0; })
            : std::any_of(out32.begin() + 2 * frames, out32.end(), [](int32_t v) { return v != 0; });
        EXPECT_TRUE(tailSounds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TalvenRender,
    ::testing::Values(
        RenderCase{"filteredFeedback16",
                   16,
                   {"delayTime=120", "feedback=60", "eqType=lowpass", "eqFreq=2500", "wetLevel=-3"},
                   {120, 600, 2500, 1, 0, 10, 200, 100, 97, 0}},
        RenderCase{"gatedHighpass24",
                   24,
                   {"delayTime=45", "feedback=85", "eqType=highpass", "eqFreq=300", "gateThreshold=-12",
                    "gateAttack=3", "gateRelease=80", "dryLevel=-inf"},
                   {45, 850, 300, 2, 880, 3, 80, 0, 94, 0}},
        // The trigger level follows the width of the buffers the host announced.
        RenderCase{"gate16", 16, {"delayTime=0", "gateThreshold=-6", "gateRelease=20"},
                   {0, 250, 1000, 0, 940, 10, 20, 100, 94, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
