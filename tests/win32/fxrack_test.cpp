// fxrack as a user meets it: its commands, and one case per kind of bad input,
// each refused with one line and exit code 2 without touching OUT.wav.
#include <cstring>

#include "winetest.h"

namespace {

struct Fxrack : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.wav");
    std::string out = dir.file("out.wav");
    const std::string pelko = pluginPath("PELKO");
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(fxhost::writeWav(in, testWav(16, false, 2, 5000), &why)) << why;
    }
    void writeBytes(const std::string& path, const std::string& bytes)
    {
        std::string why;
        ASSERT_TRUE(fxhost::writeFileReplacing(path, bytes.data(), bytes.size(), &why)) << why;
    }
    std::string readBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!fxhost::readFileBytes(path, &bytes, &why))
            return "";
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(Fxrack, InfoListsTheExportsTheNameAndTheTag)
{
    std::string output;
    ASSERT_EQ(runFxrack({"info", pelko}, &output), 0) << output;
    EXPECT_NE(output.find("FXInit             @10"), std::string::npos) << output;
    EXPECT_NE(output.find("FXReCueMT          @105"), std::string::npos);
    EXPECT_NE(output.find("effect name: \"Ring Modulator\""), std::string::npos);
    EXPECT_NE(output.find("block tag: \"RING MOD 1.4\""), std::string::npos);

    EXPECT_EQ(runFxrack({"info", "kernel32.dll"}, &output), 2);
    EXPECT_NE(output.find("FXInit             MISSING"), std::string::npos) << output;
}

TEST_F(Fxrack, SavedParametersRenderLikeTheSetsTheyCameFrom)
{
    std::string output;
    const std::string blockFile = dir.file("ring.blk");
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=100", "--set", "bypass=off",
                         "--save-params", blockFile},
                        &output),
              0)
        << output;
    const std::string block = readBytes(blockFile);
    ASSERT_EQ(block.size(), 218u);
    EXPECT_EQ(block.substr(0, 13), std::string("RING MOD 1.4\0", 13));
    EXPECT_EQ(static_cast<uint8_t>(block[210]) | (static_cast<uint8_t>(block[211]) << 8), 1000);
    EXPECT_NE(output.find("5000 frames"), std::string::npos) << output;

    const std::string again = dir.file("again.wav");
    ASSERT_EQ(runFxrack({"render", pelko, in, again, "--params", blockFile}, &output), 0) << output;
    EXPECT_EQ(readBytes(again), readBytes(out));
}

TEST_F(Fxrack, OlderBlocksAreTakenAndSavedInTheCurrentFormat)
{
    // "RING MOD 1.2": 32 slots, records from 160; ring depth 0 leaves the sound alone.
    std::string old(160 + 10 * 32, '\0');
    std::memcpy(&old[0], "RING MOD 1.2", 13);
    old[32] = 1;
    const int16_t record[5] = {700, 0, 0, 250, 400};
    std::memcpy(&old[160], record, sizeof record);
    writeBytes(dir.file("old.blk"), old);

    std::string output;
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--params", dir.file("old.blk"), "--save-params",
                         dir.file("new.blk")},
                        &output),
              0)
        << output;
    EXPECT_EQ(readBytes(out), readBytes(in));
    const std::string saved = readBytes(dir.file("new.blk"));
    ASSERT_EQ(saved.size(), 218u);
    EXPECT_EQ(saved.substr(0, 13), std::string("RING MOD 1.4\0", 13));
    EXPECT_EQ(std::memcmp(&saved[208], record, sizeof record), 0);
}

TEST_F(Fxrack, MonoPassesThroughWithANotice)
{
    std::string why, output;
    ASSERT_TRUE(fxhost::writeWav(in, testWav(24, false, 1, 3000), &why)) << why;
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=100"}, &output), 0) << output;
    EXPECT_NE(output.find("mono"), std::string::npos) << output;
    EXPECT_EQ(readBytes(out), readBytes(in));
}

TEST_F(Fxrack, TailAppendsSilenceAfterTheInput)
{
    std::string output, why;
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--tail", "0.5"}, &output), 0) << output;
    fxhost::WavAudio rendered;
    ASSERT_TRUE(fxhost::readWav(out, &rendered, &why)) << why;
    EXPECT_EQ(rendered.frames, 5000u + 22050u);
    EXPECT_EQ(rendered.samples16.back(), 0);
}

// A canonical RIFF/WAVE header: format tag, bits per sample, data bytes.
std::string wavHeader(uint16_t tag, uint16_t bits, uint32_t dataBytes)
{
    std::string h;
    auto put = [&h](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h += static_cast<char>(v >> (8 * i));
    };
    h += "RIFF";
    put(36 + dataBytes, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(tag, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 2 * bits / 8, 4);
    put(2 * bits / 8, 2);
    put(bits, 2);
    h += "data";
    put(dataBytes, 4);
    return h;
}

struct BadInput {
    const char* label;
    std::vector<std::string> args;  // with IN, OUT, DLL, BLK, TXT, TESTFX as placeholders
    const char* message;            // a part of the one line fxrack prints
};

class FxrackRefuses : public Fxrack, public ::testing::WithParamInterface<BadInput> {};

TEST_P(FxrackRefuses, WithOneLineAndExitCodeTwo)
{
    // Files that each case may name.
    writeBytes(dir.file("text.wav"), "this is not audio at all, just some text");
    writeBytes(dir.file("adpcm.wav"), wavHeader(2, 4, 4) + std::string(4, '\0'));
    writeBytes(dir.file("empty.wav"), wavHeader(1, 16, 0));
    writeBytes(dir.file("fake.dll"), "MZ but nothing else");
    std::string foreign(300, '\0');
    std::memcpy(&foreign[0], "SOMETHING ELSE", 15);
    foreign[32] = 1;
    writeBytes(dir.file("foreign.blk"), foreign);
    writeBytes(out, "previous output");

    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        if (a == "IN") a = in;
        else if (a == "OUT") a = out;
        else if (a == "DLL") a = pelko;
        else if (a == "TESTFX") a = pluginDir + "/test/TESTFX.dll";
        else if (a.rfind("FILE:", 0) == 0) a = dir.file(a.substr(5));
        args.push_back(a);
    }
    std::string output;
    EXPECT_EQ(runFxrack(args, &output), 2) << output;
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_EQ(readBytes(out), "previous output");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FxrackRefuses,
    ::testing::Values(
        BadInput{"missing_input", {"render", "DLL", "FILE:nothere.wav", "OUT"}, "nothere.wav: cannot open"},
        BadInput{"not_wav", {"render", "DLL", "FILE:text.wav", "OUT"}, "text.wav: not a WAV file"},
        BadInput{"compressed", {"render", "DLL", "FILE:adpcm.wav", "OUT"}, "unsupported WAV encoding"},
        BadInput{"empty", {"render", "DLL", "FILE:empty.wav", "OUT"}, "holds no audio"},
        BadInput{"not_a_plugin", {"render", "kernel32.dll", "IN", "OUT"}, "not a plug-in"},
        BadInput{"dll_fails_to_load", {"render", "FILE:fake.dll", "IN", "OUT"}, "cannot load the library"},
        BadInput{"unknown_name", {"render", "DLL", "IN", "OUT", "--set", "speed=3"}, "unknown parameter"},
        BadInput{"malformed_value", {"render", "DLL", "IN", "OUT", "--set", "ringFreq=12x"}, "not a number"},
        BadInput{"out_of_range", {"render", "DLL", "IN", "OUT", "--set", "lfoSpeed=51"}, "out of range 0.01 to 50.00 Hz"},
        BadInput{"unknown_tag", {"render", "TESTFX", "IN", "OUT", "--set", "x=1"}, "no parameter names for block tag \"TESTFX 1.0\""},
        BadInput{"foreign_block", {"render", "DLL", "IN", "OUT", "--params", "FILE:foreign.blk"}, "does not take this block"},
        BadInput{"bad_buffer", {"render", "DLL", "IN", "OUT", "--buffer", "0"}, "--buffer 0"},
        BadInput{"unknown_command", {"mix"}, "unknown command"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
