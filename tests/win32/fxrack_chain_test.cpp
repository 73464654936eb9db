// fxrack render through a chain of plug-ins: the same as rendering through
// each in turn, in every format, with the run's options applied to the whole
// chain; two plug-ins of one library in two of its slots; and the bad forms
// of a chain refused with one line.
#include <algorithm>

#include "winetest.h"

namespace {

struct FxrackChain : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.wav");
    // Noise 18 dB below full scale: nothing between two plug-ins reaches it.
    void writeQuiet(uint16_t bits, bool isFloat)
    {
        fxrack::WavAudio audio = testWav(bits, isFloat, 2, 40000);
        for (int16_t& s : audio.samples16)
            s = int16_t(s / 8);
        for (int32_t& s : audio.samples32)
            s /= 8;
        std::string why;
        ASSERT_TRUE(fxrack::writeWav(in, audio, &why)) << why;
    }
    std::string readBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        return fxrack::readFileBytes(path, &bytes, &why) ? std::string(bytes.begin(), bytes.end()) : "";
    }
    // fxrack render ARGS, which must succeed without a sample at full scale.
    void render(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"render"};
        all.insert(all.end(), args.begin(), args.end());
        std::string output;
        ASSERT_EQ(runFxrack(all, &output), 0) << output;
        EXPECT_NE(output.find(", 0 at full scale after processing"), std::string::npos) << output;
    }
};

struct ChainCase {
    const char* label;
    uint16_t bits;
    bool isFloat;
};

class FxrackChainFormats : public FxrackChain, public ::testing::WithParamInterface<ChainCase> {};

// A delay with its tail, then a tremolo: the tail is silence at the chain's
// input, and the run's buffer and position go to both.
TEST_P(FxrackChainFormats, EqualsTheRendersOneAfterTheOther)
{
    writeQuiet(GetParam().bits, GetParam().isFloat);
    const std::string delay = pluginPath("TALVEN"), tremolo = pluginPath("LUMBARON");
    const std::string middle = dir.file("middle.wav"), inTurn = dir.file("in-turn.wav"), chained = dir.file("chain.wav");
    render({delay, in, middle, "--preset", "dark-repeats", "--tail", "0.3", "--buffer", "1000", "--start", "777"});
    render({tremolo, middle, inTurn, "--preset", "chop", "--buffer", "1000", "--start", "777"});
    render({delay, in, chained, "--preset", "dark-repeats", "--buffer", "1000", "+", tremolo, "--preset", "chop",
            "--tail", "0.3", "--start", "777"});
    EXPECT_EQ(readBytes(chained), readBytes(inTurn));
    EXPECT_NE(readBytes(chained), readBytes(middle));
}

INSTANTIATE_TEST_SUITE_P(Cases, FxrackChainFormats,
                         ::testing::Values(ChainCase{"pcm16", 16, false}, ChainCase{"pcm24", 24, false},
                                           ChainCase{"float", 32, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FxrackChain, TwoPlugInsOfOneLibraryUseTwoOfItsSlots)
{
    writeQuiet(16, false);
    const std::string delay = pluginPath("TALVEN");
    render({delay, in, dir.file("first.wav"), "--preset", "slapback"});
    render({delay, dir.file("first.wav"), dir.file("in-turn.wav"), "--preset", "thin-echo"});
    const std::string block = dir.file("chain.blk");
    render({delay, in, dir.file("chain.wav"), "--preset", "slapback", "+", delay, "--preset", "thin-echo",
            "--save-params", block});
    EXPECT_EQ(readBytes(dir.file("chain.wav")), readBytes(dir.file("in-turn.wav")));
    std::string output;
    ASSERT_EQ(runFxrack({"params", block}, &output), 0) << output;
    EXPECT_NE(output.find("slots in use: 0 1"), std::string::npos) << output;
}

struct BadChain {
    const char* label;
    std::vector<std::string> args;  // after "render"; DLL, IN and OUT stand for the files
    const char* message;
};

class FxrackChainRefuses : public FxrackChain, public ::testing::WithParamInterface<BadChain> {};

TEST_P(FxrackChainRefuses, WithOneLineAndExitCodeTwo)
{
    writeQuiet(16, false);
    const std::string out = dir.file("out.wav");
    std::string why;
    ASSERT_TRUE(fxrack::writeFileReplacing(out, "previous output", 15, &why)) << why;
    std::vector<std::string> args = {"render"};
    for (std::string a : GetParam().args)
        args.push_back(a == "DLL" ? pluginPath("PELKO") : a == "IN" ? in : a == "OUT" ? out : a);
    std::string output;
    EXPECT_EQ(runFxrack(args, &output), 2) << output;
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_EQ(readBytes(out), "previous output");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FxrackChainRefuses,
    ::testing::Values(
        BadChain{"nothing_after_plus", {"DLL", "IN", "OUT", "+"}, "+: a plug-in must follow"},
        BadChain{"two_files_after_plus", {"DLL", "IN", "OUT", "+", "DLL", "IN"}, "takes one argument"},
        BadChain{"same_slot_twice", {"DLL", "IN", "OUT", "--slot", "1", "+", "DLL", "--slot", "1"},
                 "--slot 1 is already that of plug-in 1 of the chain"},
        BadChain{"bad_set_in_second", {"DLL", "IN", "OUT", "+", "DLL", "--set", "ringFreq=9999"},
                 "--set ringFreq=9999: out of range"},
        BadChain{"missing_second", {"DLL", "IN", "OUT", "+", "nothere.dll"}, "nothere.dll"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
