// fxrack as a user meets it: its commands, and one case per kind of bad input,
// each refused with one line and exit code 2 without touching OUT.wav.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "wav_build.h"
#include "winetest.h"

namespace {

// Members initialise in the order written, so dir must stay above in and out, whose paths are
// built from it. GoogleTest constructs a new fixture for each test, so a file that one test
// overwrites is written afresh by SetUp for the next.
struct Fxrack : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.wav");
    std::string out = dir.file("out.wav");
    const std::string pelko = pluginPath("PELKO");
    // A failed ASSERT here keeps the test body from running, so every test can count on in.wav
    // holding 5000 stereo 16-bit frames. out.wav is not created; tests that need an earlier output
    // write it themselves.
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeWav(in, testWav(16, false, 2, 5000), &why)) << why;
    }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails: the test is
    // marked failed, but the caller goes on to its next line.
    void writeBytes(const std::string& path, const std::string& bytes)
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeFileReplacing(path, bytes.data(), bytes.size(), &why)) << why;
    }
    // A file that cannot be read gives the same empty string as an empty file. Two missing files
    // would therefore compare equal, so check the exit code or a size before trusting a
    // comparison.
    std::string readBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!fxrack::readFileBytes(path, &bytes, &why))
            return "";
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(Fxrack, InfoListsTheExportsTheNameAndTheTag)
{
    std::string output;
    ASSERT_EQ(runFxrack({"info", pelko}, &output), 0) << output;
    // The run of spaces is part of the expected text, so this also pins the column width of the
    // export table.
    EXPECT_NE(output.find("FXInit             @10"), std::string::npos) << output;
    EXPECT_NE(output.find("FXReCueMT          @105"), std::string::npos);
    EXPECT_NE(output.find("effect name: \"Ring Modulator\""), std::string::npos);
    EXPECT_NE(output.find("block tag: \"RING MOD 1.4\""), std::string::npos);

    // A library that loads but lacks the exports still gets its full report, with MISSING in place
    // of the ordinal; the exit code alone says that it is no plug-in.
    EXPECT_EQ(runFxrack({"info", "kernel32.dll"}, &output), 2);
    EXPECT_NE(output.find("FXInit             MISSING"), std::string::npos) << output;
}

TEST_F(Fxrack, InfoParamsListsEverySetNameAndLabelFromTheTable)
{
    std::string output;
    ASSERT_EQ(runFxrack({"info", pelko, "--params"}, &output), 0) << output;
    // Each string spans several columns with their padding, so a name, its unit and its range must
    // stand on the same line and in this layout. Widening a column in the table means changing
    // these strings.
    for (const char* line : {"ringFreq       Hz   0 to 5000 Hz", "default 500    Ring Mod Freq",
                             "lfoSpeed       Hz   0.01 to 50.00 Hz", "bypass              0 to 1 or off, on",
                             "default off    Bypass", "default 0      LFO Depth"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

TEST_F(Fxrack, EveryCommandHasItsHelpAndTheUsageGivesTheExitCodes)
{
    std::string output;
    // The loop variable is a std::string rather than a const char* so that it can be joined with +
    // below.
    for (const std::string command : {"info", "render", "shot", "gui", "play", "plot", "validate"}) {
        EXPECT_EQ(runFxrack({command, "--help"}, &output), 0) << command;
        // rfind with position 0 can match only at the very start, which makes it a starts-with
        // test.
        EXPECT_EQ(output.rfind("usage:", 0), 0u) << output;
        EXPECT_NE(output.find("\n  fxrack " + command + " PLUGIN.dll"), std::string::npos) << output;
        // Every option of the usage lines is explained below them.
        const std::string usage = output.substr(0, output.find("\n\n"));
        // at stands on the bracket, so the next search begins at at + 1; starting again at at
        // would find the same option for ever.
        for (size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1)) {
            // The name runs from after the bracket to the first space or closing bracket. For
            // "[--tail SECONDS]" at index 0 the space is at 7, which gives 7 - 0 - 1 = 6
            // characters: "--tail".
            const std::string option = usage.substr(at + 1, usage.find_first_of(" ]", at) - at - 1);
            // The line break and two spaces before the name pick the explanation rather than the
            // usage line, and the space after it keeps a short option from matching the start of a
            // longer one.
            EXPECT_NE(output.find("\n  " + option + " "), std::string::npos) << command << " " << option;
        }
        EXPECT_EQ(output.find('\r'), std::string::npos) << "lines end with LF alone";
    }
    EXPECT_EQ(runFxrack({"--version"}, &output), 0);
    EXPECT_EQ(output.rfind("fxrack ", 0), 0u) << output;
    // No command at all counts as bad usage, so the usage text comes with exit code 2, while
    // --help prints its text with 0.
    EXPECT_EQ(runFxrack({}, &output), 2);
    EXPECT_NE(output.find("exit codes: 0 done; 1 an output could not be written"), std::string::npos) << output;
    // --quiet leaves errors alone and says nothing else.
    EXPECT_EQ(runFxrack({"render", pelko, in, out, "--quiet"}, &output), 0);
    // runFxrack replaces the text of the run before; otherwise the usage checked above would still
    // be in output here.
    EXPECT_EQ(output, "");
    // Naming the input as the output is refused, which gives an error to look for under --quiet.
    EXPECT_EQ(runFxrack({"render", pelko, in, in, "--quiet"}, &output), 2);
    EXPECT_NE(output.find("is the input file"), std::string::npos) << output;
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
    // The slot records start at byte 208 and take 10 bytes each, five 16-bit numbers, so a block
    // with slot 0 alone ends at 218.
    ASSERT_EQ(block.size(), 218u);
    // The explicit length 13 takes in the terminating zero after the 12 characters of the tag;
    // without it the string would stop at the zero and the comparison would fail.
    EXPECT_EQ(block.substr(0, 13), std::string("RING MOD 1.4\0", 13));
    // Ring depth is the second number of slot 0's record, at 208 + 2, low byte first and in
    // tenths: 100 is stored as 1000, bytes 0xE8 0x03. The casts matter because 0xE8 in a signed
    // char would widen to a negative number and spoil the OR.
    EXPECT_EQ(static_cast<uint8_t>(block[210]) | (static_cast<uint8_t>(block[211]) << 8), 1000);
    EXPECT_NE(output.find("5000 frames"), std::string::npos) << output;

    const std::string again = dir.file("again.wav");
    ASSERT_EQ(runFxrack({"render", pelko, in, again, "--params", blockFile}, &output), 0) << output;
    // Equal bytes show that nothing which shapes the sound was lost between --set, the saved block
    // and --params.
    EXPECT_EQ(readBytes(again), readBytes(out));
}

TEST_F(Fxrack, OlderBlocksAreTakenAndSavedInTheCurrentFormat)
{
    // "RING MOD 1.2": 32 slots, records from 160; ring depth 0 leaves the sound alone.
    std::string old(160 + 10 * 32, '\0');
    // Copies the 12 characters and their terminating zero.
    std::memcpy(&old[0], "RING MOD 1.2", 13);
    // Byte 32 marks slot 0 as in use; the marks of the other slots stay zero.
    old[32] = 1;
    // The first number is the ring frequency and the second the ring depth. The non-zero values
    // differ from one another, so a field moved to the wrong place during conversion would show in
    // the comparison at the end.
    const int16_t record[5] = {700, 0, 0, 250, 400};
    std::memcpy(&old[160], record, sizeof record);
    writeBytes(dir.file("old.blk"), old);

    std::string output;
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--params", dir.file("old.blk"), "--save-params",
                         dir.file("new.blk")},
                        &output),
              0)
        << output;
    // With depth 0 the render must return the input byte for byte, header included, so a misread
    // record shows up here as changed audio.
    EXPECT_EQ(readBytes(out), readBytes(in));
    const std::string saved = readBytes(dir.file("new.blk"));
    ASSERT_EQ(saved.size(), 218u);
    EXPECT_EQ(saved.substr(0, 13), std::string("RING MOD 1.4\0", 13));
    // The record moves from byte 160 in the old layout to 208 in the current one with its ten
    // bytes unchanged. The size check above must come first, since this reads up to the last byte
    // of a 218-byte block.
    EXPECT_EQ(std::memcmp(&saved[208], record, sizeof record), 0);
}

TEST_F(Fxrack, MonoPassesThroughWithANotice)
{
    std::string why, output;
    // Replaces the stereo file from SetUp with 3000 mono frames of 24 bits.
    ASSERT_TRUE(fxrack::writeWav(in, testWav(24, false, 1, 3000), &why)) << why;
    // Full ring depth would change a stereo file, so equal bytes below can only mean that the
    // effect was not applied.
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=100"}, &output), 0) << output;
    EXPECT_NE(output.find("mono"), std::string::npos) << output;
    EXPECT_EQ(readBytes(out), readBytes(in));
}

TEST_F(Fxrack, TailAppendsSilenceAfterTheInput)
{
    std::string output, why;
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--tail", "0.5"}, &output), 0) << output;
    fxrack::WavAudio rendered;
    ASSERT_TRUE(fxrack::readWav(out, &rendered, &why)) << why;
    // Half a second at 44100 Hz is 22050 frames, added to the 5000 of the input.
    EXPECT_EQ(rendered.frames, 5000u + 22050u);
    // The input is 16-bit, so the samples are read back from samples16. Its last entry lies deep
    // in the tail, far beyond the input's own frames.
    EXPECT_EQ(rendered.samples16.back(), 0);
}

// A canonical RIFF/WAVE header: format tag, bits per sample, data bytes, and
// the data size it declares when that differs.
std::string wavHeader(uint16_t tag, uint16_t bits, uint32_t dataBytes, uint16_t channels = 2,
                      uint32_t declared = 0)
{
    // The RIFF size is the 44 header bytes less the 8 of "RIFF" and the size itself, plus the
    // data: 4000 data bytes give 4036. It follows the real data size even when declared differs. A
    // declared of 0 means "same as dataBytes", so this helper cannot announce zero bytes for a
    // file that has some.
    return "RIFF" + le(36 + dataBytes, 4) + "WAVE" + chunk("fmt ", fmtBody(tag, channels, bits, 44100)) + "data" +
           le(declared ? declared : dataBytes, 4);
}

// Writes the whole list repeats times in the machine's own byte order, which on Windows is the
// little-endian order WAV wants. The list is in interleaved order: for stereo, two values make one
// frame.
std::string floats(std::initializer_list<float> values, size_t repeats)
{
    std::string bytes;
    for (size_t r = 0; r < repeats; ++r)
        for (float v : values)
            bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

struct BadInput {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* label;
    std::vector<std::string> args;  // with IN, OUT, DLL, BLK, TXT, TESTFX as placeholders
    // Matched as a substring, so it can leave out the scratch folder's path, which the test cannot
    // know beforehand.
    const char* message;            // a part of the one line fxrack prints
};

// Joins the fixture's files and helpers with a BadInput per test, which TEST_P reads through
// GetParam().
class FxrackRefuses : public Fxrack, public ::testing::WithParamInterface<BadInput> {};

TEST_P(FxrackRefuses, WithOneLineAndExitCodeTwo)
{
    // Files that each case may name.
    writeBytes(dir.file("text.wav"), "this is not audio at all, just some text");
    // Format tag 2 with 4 bits per sample is Microsoft ADPCM. The header is well formed, so the
    // refusal has to come from the encoding and not from a broken file.
    writeBytes(dir.file("adpcm.wav"), wavHeader(2, 4, 4) + std::string(4, '\0'));
    // A complete header with a data chunk of zero bytes, which must be told apart from a file that
    // is not WAV.
    writeBytes(dir.file("empty.wav"), wavHeader(1, 16, 0));
    // Starts with the two letters of a Windows executable and has no valid header after them, so
    // the system loader cannot take it.
    writeBytes(dir.file("fake.dll"), "MZ but nothing else");
    // Long enough for a one-slot block and with slot 0 marked in use, so the tag is what makes it
    // foreign.
    std::string foreign(300, '\0');
    std::memcpy(&foreign[0], "SOMETHING ELSE", 15);
    foreign[32] = 1;
    writeBytes(dir.file("foreign.blk"), foreign);
    std::string one(218, '\0');  // slot 0 alone in use
    std::memcpy(&one[0], "RING MOD 1.4", 13);
    one[32] = 1;
    writeBytes(dir.file("one.blk"), one);
    writeBytes(dir.file("bad.txt"), "# settings\nspeed=3\n");
    // Stands for a result the user already has. Its bytes are compared after the run, so even
    // opening the output for writing would be noticed.
    writeBytes(out, "previous output");

    std::vector<std::string> args;
    // Takes each argument by value, because the placeholder is overwritten with its real path and
    // the case's own list is const.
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
    // The first line break must be the last character, so there is exactly one line. Empty output
    // would pass this alone, since npos equals size_t(0) - 1; the message check above rules that
    // out.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_EQ(readBytes(out), "previous output");
}

// Some rows rely on files the test does not write: nothere.wav, nothere.dll, b.wav, c.wav and the
// folder nowhere. With b.wav and c.wav absent, the row must still be refused for the number of
// files. Do not add files of those names to the test above.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxrackRefuses,
    ::testing::Values(
        BadInput{"missing_input", {"render", "DLL", "FILE:nothere.wav", "OUT"}, "nothere.wav: no such file"},
        BadInput{"missing_plugin", {"render", "FILE:nothere.dll", "IN", "OUT"}, "nothere.dll: no such file"},
        BadInput{"files_before_the_plugin", {"render", "IN", "OUT", "DLL"}, "in.wav: the plug-in comes first"},
        BadInput{"several_inputs_without_a_folder", {"render", "DLL", "IN", "FILE:b.wav", "FILE:c.wav", "OUT"},
                 "given 4 files after the plug-in; several inputs go --into a folder"},
        BadInput{"into_no_such_folder", {"render", "DLL", "IN", "--into", "FILE:nowhere"}, "nowhere: no such folder"},
        BadInput{"jobs_without_a_folder", {"render", "DLL", "IN", "OUT", "--jobs", "2"}, "--jobs: only with --into"},
        BadInput{"wav_given_as_the_block", {"render", "DLL", "IN", "OUT", "--params", "IN"},
                 "in.wav is a WAV file, not a parameter block"},
        BadInput{"not_wav", {"render", "DLL", "FILE:text.wav", "OUT"}, "text.wav: not a WAV file"},
        BadInput{"compressed", {"render", "DLL", "FILE:adpcm.wav", "OUT"}, "unsupported WAV encoding"},
        BadInput{"empty", {"render", "DLL", "FILE:empty.wav", "OUT"}, "holds no audio"},
        BadInput{"not_a_plugin", {"render", "kernel32.dll", "IN", "OUT"}, "not a plug-in"},
        BadInput{"dll_fails_to_load", {"render", "FILE:fake.dll", "IN", "OUT"}, "is not a 32-bit Windows library"},
        BadInput{"unknown_name", {"render", "DLL", "IN", "OUT", "--set", "speed=3"}, "unknown parameter"},
        BadInput{"malformed_value", {"render", "DLL", "IN", "OUT", "--set", "ringFreq=12x"}, "not a number"},
        BadInput{"out_of_range", {"render", "DLL", "IN", "OUT", "--set", "lfoSpeed=51"}, "out of range 0.01 to 50.00 Hz"},
        BadInput{"unknown_tag", {"render", "TESTFX", "IN", "OUT", "--set", "x=1"}, "no parameter names for block tag \"TESTFX 1.0\""},
        BadInput{"foreign_block", {"render", "DLL", "IN", "OUT", "--params", "FILE:foreign.blk"}, "does not take this block"},
        BadInput{"bad_buffer", {"render", "DLL", "IN", "OUT", "--buffer", "0"}, "--buffer 0"},
        BadInput{"unknown_option", {"render", "DLL", "IN", "OUT", "--loop"}, "--loop: unknown option (fxrack render --help"},
        BadInput{"set_with_a_space", {"render", "DLL", "IN", "OUT", "--set", "ringFreq", "880"},
                 "--set ringFreq: expected NAME=VALUE, as in --set ringFreq=880"},
        BadInput{"set_without_its_option", {"render", "DLL", "IN", "OUT", "ringFreq=880"},
                 "ringFreq=880: a parameter takes --set before it (--set ringFreq=880)"},
        BadInput{"audio_named_otherwise", {"render", "DLL", "IN", "FILE:out.mp3"},
                 "out.mp3: fxrack writes WAV audio here; name the file .wav or .wave"},
        BadInput{"wav_given_as_the_plugin", {"info", "IN"}, "in.wav is a WAV file, not a plug-in"},
        BadInput{"start_in_no_unit", {"render", "DLL", "IN", "OUT", "--start", "1.5"},
                 "--start 1.5: expected a frame count from 0 to 4294967295, or seconds as in 1.5s"},
        BadInput{"slot_not_in_the_block", {"render", "DLL", "IN", "OUT", "--params", "FILE:one.blk", "--slot", "3"},
                 "one.blk: slot 3 is not in use; slot 0 is (--slot picks one)"},
        BadInput{"unknown_preset", {"render", "DLL", "IN", "OUT", "--preset", "nope"}, "--preset nope: no such preset"},
        BadInput{"settings_file_fault", {"render", "DLL", "IN", "OUT", "--params", "FILE:bad.txt"},
                 "bad.txt: line 2: speed=3: unknown parameter"},
        BadInput{"stdin_twice", {"render", "DLL", "-", "OUT", "--params", "-"}, "--params -: standard input already"},
        BadInput{"params_of_text", {"params", "FILE:bad.txt"}, "settings text, not a parameter block"},
        BadInput{"params_unknown_tag", {"params", "FILE:foreign.blk"}, "block tag \"SOMETHING ELSE\" is none"},
        BadInput{"unknown_command", {"mix"}, "unknown command"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Fxrack, AValueIsTakenInTheWordsItIsShownIn)
{
    const std::string talven = pluginPath("TALVEN");
    std::string output;
    ASSERT_EQ(runFxrack({"info", talven, "--params"}, &output), 0) << output;
    // The words after "or" in the range are accepted as values too; the pairs below check that the
    // shown word and a typed one mean the same.
    EXPECT_NE(output.find("gateThreshold  dB   -100.0 to 0.0 dB or off, -Inf"), std::string::npos) << output;
    EXPECT_NE(output.find("default -Inf"), std::string::npos) << output;
    // Each pair stores the same block.
    const struct {
        const char *shown, *typed;
    } pairs[] = {{"gateThreshold=-Inf", "gateThreshold=off"}, {"wetLevel=-INF", "wetLevel=-inf"}};
    // Comparing saved blocks rather than audio shows the stored number itself, even where two
    // different values would sound alike on this input.
    for (const auto& p : pairs) {
        std::string blocks[2];
        for (int i = 0; i < 2; ++i) {
            const std::string file = dir.file("b" + std::to_string(i) + ".blk");
            // Pass 0 uses the word as shown and pass 1 the word as typed; both write over the same
            // out.wav, and each saves its own block file.
            ASSERT_EQ(runFxrack({"render", talven, in, out, "--set", i ? p.typed : p.shown, "--save-params", file},
                                &output),
                      0)
                << output;
            blocks[i] = readBytes(file);
        }
        EXPECT_EQ(blocks[0], blocks[1]) << p.shown;
    }
}

TEST_F(Fxrack, StartIsAFramePositionOrSecondsInEveryForm)
{
    // The ring modulator's carrier follows the host position: 499.5 periods in.
    std::string output, first;
    // All four name the same position: 1.5 s at 44100 Hz is frame 66150. A bare number counts
    // frames, and the unit letter may be in either case.
    for (const char* start : {"66150", "66150f", "1.5s", "1.5S"}) {
        ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=100", "--set", "ringFreq=333", "--start",
                             start},
                            &output),
                  0)
            << output;
        // The first form sets the reference that the other three must reproduce; its own
        // comparison is trivially true.
        if (first.empty())
            first = readBytes(out);
        // Compared inside EXPECT_TRUE so that a failure prints the start value and not two whole
        // WAV files.
        EXPECT_TRUE(readBytes(out) == first) << start;
    }
    // The control run without --start. At 333 Hz, 1.5 s is 499.5 periods, so the carrier there is
    // half a period away from its state at frame 0 and the output must differ. A whole number of
    // periods could hide a --start that is ignored.
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=100", "--set", "ringFreq=333"}, &output), 0)
        << output;
    EXPECT_FALSE(readBytes(out) == first);
}

TEST_F(Fxrack, ABlockFromAnotherSlotIsNamedAndSlotPicksIt)
{
    std::string output;
    const std::string block = dir.file("two.blk"), fromTwo = dir.file("two.wav");
    // Stores the depth in slot 2 and leaves slot 0 at its defaults, which is the situation the
    // notice below is meant for.
    ASSERT_EQ(runFxrack({"render", pelko, in, fromTwo, "--slot", "2", "--set", "ringDepth=100", "--save-params", block},
                        &output),
              0)
        << output;
    // Without --slot the render uses slot 0. It succeeds with a notice instead of a refusal, and
    // its sound must differ from the one the block was saved with.
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--params", block}, &output), 0) << output;
    EXPECT_NE(output.find("two.blk: slot 0 holds the defaults; slot 2 holds other values (--slot 2 uses them)"),
              std::string::npos)
        << output;
    EXPECT_FALSE(readBytes(out) == readBytes(fromTwo));
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--params", block, "--slot", "2"}, &output), 0) << output;
    // Once the slot is named there is nothing left to point out, so the notice must go.
    EXPECT_EQ(output.find("holds the defaults"), std::string::npos) << output;
    EXPECT_TRUE(readBytes(out) == readBytes(fromTwo));
}

// The rules every command keeps alike, each command through its own form.
TEST_F(Fxrack, EveryCommandKeepsTheSameRules)
{
    std::string output;
    const std::string block = dir.file("two.blk");
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--slot", "2", "--set", "ringDepth=100", "--save-params", block},
                        &output),
              0)
        << output;
    // 220 bytes are more than the 218 of a block with slot 0 alone, yet too few for one with slot
    // 2 in use. The refusal therefore has to come from the slots the block marks, not from one
    // fixed size.
    writeBytes(dir.file("short.blk"), readBytes(block).substr(0, 220));
    // The plug-in under a name in another script.
    const std::wstring folder = fxrack::widePath(dir.file("音声"));
    // The result is not checked here: if the folder could not be made, the copy into it fails and
    // ends the test.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string ring = dir.file("音声\\リング.dll");
    ASSERT_TRUE(CopyFileW(fxrack::widePath(pelko).c_str(), fxrack::widePath(ring).c_str(), FALSE));

    const std::string png = dir.file("p.png"), heard = dir.file("heard.wav");
    // One row per command that takes a plug-in and writes an output. A new command of that kind
    // gets the shared rules checked by adding its row here.
    const struct {
        const char* command;
        std::vector<std::string> rest;      // after the plug-in
        std::vector<std::string> misnamed;  // the same, its output named for other contents
    } commands[] = {
        {"render", {in, out}, {in, dir.file("out.mp3")}},
        {"play", {in, "--no-window", "--device", "none", "--out", heard}, {in, "--no-window", "--out", dir.file("h.aif")}},
        {"plot", {png}, {dir.file("p.jpg")}},
        {"shot", {png}, {dir.file("p.JPG")}},
    };
    for (const auto& c : commands) {
        // Builds command, plug-in, the command's own arguments, then the extra ones, as the
        // plug-in has to come first. The text lands in the shared output, so check it before the
        // next call.
        auto run = [&](const std::string& plugin, const std::vector<std::string>& rest,
                       const std::vector<std::string>& more) {
            std::vector<std::string> args = {c.command, plugin};
            args.insert(args.end(), rest.begin(), rest.end());
            args.insert(args.end(), more.begin(), more.end());
            const int code = runFxrack(args, &output);
            EXPECT_EQ(output.find('\r'), std::string::npos) << c.command << ": lines end with LF alone";
            return code;
        };
        // Uses the copy with the Japanese name, so one run covers both a plug-in path outside the
        // ANSI code page and the silence of --quiet.
        EXPECT_EQ(run(ring, c.rest, {"--quiet"}), 0) << c.command << ": " << output;
        EXPECT_EQ(output, "") << c.command;
        EXPECT_EQ(run(pelko, c.rest, {"--params", block}), 0) << c.command << ": " << output;
        EXPECT_NE(output.find("slot 0 holds the defaults; slot 2 holds other values (--slot 2 uses them)"),
                  std::string::npos)
            << c.command << ": " << output;
        // Built inside the loop because two of the rows reuse the command's own arguments and the
        // third its misnamed output.
        const struct {
            std::vector<std::string> rest, more;
            const char* said;
        } refusals[] = {
            {c.rest, {"--params", dir.file("short.blk")}, "short.blk: cut short: 220 bytes"},
            {c.rest, {"--set", "ringFreq", "880"}, "as in --set ringFreq=880"},
            {c.misnamed, {}, "; name the file ."},
        };
        for (const auto& r : refusals) {
            EXPECT_EQ(run(pelko, r.rest, r.more), 2) << c.command << ": " << output;
            EXPECT_NE(output.find(r.said), std::string::npos) << c.command << ": " << output;
            EXPECT_EQ(output.find('\n'), output.size() - 1) << c.command << ": " << output;
        }
    }
}

// ---- the user's files: what a run may change, and what it must leave alone

using Snapshot = std::map<std::wstring, std::string>;

// Every file of the folder and its bytes.
Snapshot snapshot(const std::string& folder)
{
    Snapshot files;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((fxrack::widePath(folder) + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty snapshot.
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on.
        // This also skips "." and ".."; files in subfolders are not part of the snapshot.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::vector<uint8_t> bytes;
        std::string why;
        const std::string name = fxrack::utf8Text(found.cFileName);
        // The result is not looked at: a file that cannot be read is still listed, with empty
        // contents, so its presence counts.
        fxrack::readFileBytes(folder + "\\" + name, &bytes, &why);
        files[found.cFileName] = std::string(bytes.begin(), bytes.end());
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return files;
}

struct FileCase {
    const char* label;
    std::vector<std::string> args;  // IN, OUT, DLL and FILE:name as in BadInput
    int exitCode;
    std::vector<const char*> said;  // parts of what fxrack prints
    // A name inside the scratch folder, in UTF-8. It may be a file that did not exist before the
    // run.
    const char* changed;            // the one file the run replaces, or null
    // Only looked at when changed is set.
    const char* sameAs;             // a file the replaced one must equal, or null
};

class FxrackFiles : public Fxrack, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FxrackFiles, ChangeOnlyWhatTheRunWritesAndOnlyOnSuccess)
{
    const FileCase& c = GetParam();
    std::string output;
    // Makes a valid ring.blk for the cases to read, cut or alter. The run also writes out.wav,
    // which is why the earlier output is put there afterwards.
    ASSERT_EQ(runFxrack({"render", pelko, in, out, "--set", "ringDepth=60", "--save-params", dir.file("ring.blk")},
                        &output),
              0)
        << output;
    writeBytes(out, "previous output");
    // Cut inside the part before the records, so the message must give both the 100 bytes found
    // and the 218 needed.
    writeBytes(dir.file("short.blk"), readBytes(dir.file("ring.blk")).substr(0, 100));
    std::string wide = readBytes(dir.file("ring.blk"));
    // The first number of slot 0's record, low byte first: 6000 is 0x1770, so 0x70 goes to byte
    // 208 and 0x17 to 209.
    wide[208] = char(6000 & 0xff);  // ringFreq 6000 Hz, past the window's 5000
    wide[209] = char(6000 >> 8);
    writeBytes(dir.file("wide.blk"), wide);
    writeBytes(dir.file("readonly.wav"), "a file the user protected");
    SetFileAttributesW(fxrack::widePath(dir.file("readonly.wav")).c_str(), FILE_ATTRIBUTE_READONLY);
    // Sits where a temporary name for out.wav could be. A render to out.wav must succeed and still
    // leave this file as it is.
    writeBytes(dir.file("out.wav.fxrack-tmp"), "a file of the user's that looks like ours");
    // The header announces 0xffffffff bytes, as a program writing to a pipe does when it cannot go
    // back to fill in the size. The frame count must come from what is there: 4000 bytes at 4 per
    // stereo frame make 1000.
    writeBytes(dir.file("streamed.wav"), wavHeader(1, 16, 4000, 2, 0xffffffff) + std::string(4000, '\x11'));
    const float nan = std::nanf("");
    // Four floats of 4 bytes, 300 times, as one channel. Values beyond full scale and a NaN show
    // whether mono audio is copied untouched: clamping would change the first, and the NaN can
    // only be compared as bytes.
    writeBytes(dir.file("monofloat.wav"), wavHeader(3, 32, 4 * 4 * 300, 1) + floats({0.25f, 1.5f, -3.0f, nan}, 300));
    // One frame holds -2.0, the other 499 are quiet. That gives exactly one sample beyond full
    // scale and a peak of 20 * log10(2), shown as +6.0 dBFS.
    writeBytes(dir.file("loud.wav"), wavHeader(3, 32, 8 * 500, 2) + floats({0.5f, -2.0f}, 1) +
                                         floats({0.125f, -0.125f}, 499));
    writeBytes(dir.file("音声 in.wav"), readBytes(in));
    // in.wav with chunks fxrack does not use around its audio, and as RF64.
    const std::string plain = readBytes(in);
    // Relies on in.wav having the plain 44-byte header: 12 bytes of RIFF and WAVE, 24 of the fmt
    // chunk with its own header, 8 of the data header, then the samples.
    const std::string fmtChunk = plain.substr(12, 24), samples = plain.substr(44);
    // The LIST chunk declares 9 bytes but is followed by 10, as RIFF pads odd chunks to an even
    // length. A reader that forgets the pad byte would look for the fmt chunk one byte too early.
    // The cue chunk after the audio checks that what follows the data is kept as well.
    const std::string chunky = std::string("LIST") + le(9, 4) + "INFOfx" + std::string(4, '\0') + fmtChunk + "data" +
                               le(samples.size(), 4) + samples + "cue " + le(4, 4) + std::string(4, '\0');
    // The extra 4 is for "WAVE", which the RIFF size covers along with the chunks.
    writeBytes(dir.file("chunks.wav"), "RIFF" + le(4 + chunky.size(), 4) + "WAVE" + chunky);
    // RF64 puts 0xffffffff in the 32-bit sizes and the real ones in ds64, whose 28 bytes are three
    // 64-bit numbers (file size, data size, frames) and a 32-bit table length of 0. The file size
    // adds the 36 bytes of the ds64 chunk with its header and leaves out the first 8 bytes, as in
    // RIFF.
    writeBytes(dir.file("rf64.wav"), "RF64" + le(0xffffffff, 4) + "WAVE" + "ds64" + le(28, 4) +
                                         le(plain.size() + 36 - 8, 8) + le(samples.size(), 8) + le(5000, 8) + le(0, 4) +
                                         fmtChunk + "data" + le(0xffffffff, 4) + samples);

    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a == "IN") a = in;
        else if (a == "OUT") a = out;
        else if (a == "DLL") a = pelko;
        else if (a.rfind("FILE:", 0) == 0) a = dir.file(a.substr(5));
        args.push_back(a);
    }
    // Taken after the last file is written and just before the run, so each difference found later
    // is the run's own doing.
    const Snapshot before = snapshot(dir.path);
    EXPECT_EQ(runFxrack(args, &output), c.exitCode) << output;
    for (const char* part : c.said)
        EXPECT_NE(output.find(part), std::string::npos) << output;
    // A refusal is one line, while a successful run may print notices and its summary over
    // several.
    if (c.exitCode != 0) {
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    }

    // Not const, because the checks below use operator[] and take the changed file out.
    Snapshot after = snapshot(dir.path);
    if (c.changed) {
        const std::wstring changed = fxrack::widePath(c.changed);
        ASSERT_EQ(after.count(changed), 1u);
        // A file that was not there before counts as having been empty, so the run must at least
        // have written something to it.
        EXPECT_NE(after[changed], before.count(changed) ? before.at(changed) : "");
        if (c.sameAs) {
            EXPECT_TRUE(after[changed] == readBytes(dir.file(c.sameAs))) << "differs from " << c.sameAs;
        }
        after.erase(changed);
    }
    // What is left after setting the changed file aside on both sides must be identical. If that
    // file is new, erasing it here does nothing.
    Snapshot unchanged = before;
    if (c.changed)
        unchanged.erase(fxrack::widePath(c.changed));
    // Equal counts catch files that appeared, such as a temporary one left behind; the loop below
    // catches those that vanished or changed.
    EXPECT_EQ(after.size(), unchanged.size()) << "files appeared or went";
    // count() is asked first so that operator[] cannot add an entry for a missing name.
    for (const auto& [name, bytes] : unchanged)
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << fxrack::utf8Text(name) << " changed";
}

// Cases that compare whole files use bypass=on or a mono input, where the audio must come through
// unchanged. The folder nowhere is not created by the test, and ring.blk exists before each run,
// so the last case shows that a failed output also leaves the older block in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxrackFiles,
    ::testing::Values(
        FileCase{"output_is_the_input", {"render", "DLL", "IN", "IN"}, 2, {"in.wav: is the input file"}, nullptr, nullptr},
        FileCase{"output_is_the_input_spelled_otherwise", {"render", "DLL", "IN", "FILE:.\\IN.WAV"}, 2,
                 {"is the input file"}, nullptr, nullptr},
        FileCase{"saved_block_over_the_input", {"render", "DLL", "IN", "OUT", "--save-params", "IN"}, 2,
                 {"--save-params", "is the input file"}, nullptr, nullptr},
        FileCase{"saved_block_over_the_output", {"render", "DLL", "IN", "OUT", "--save-params", "OUT"}, 2,
                 {"is also the output"}, nullptr, nullptr},
        FileCase{"output_over_the_block_read", {"render", "DLL", "IN", "FILE:ring.blk", "--params", "FILE:ring.blk"}, 2,
                 {"is the --params file"}, nullptr, nullptr},
        FileCase{"read_only_output", {"render", "DLL", "IN", "FILE:readonly.wav"}, 2, {"readonly.wav: the file is read-only"},
                 nullptr, nullptr},
        FileCase{"output_folder_missing", {"render", "DLL", "IN", "FILE:nowhere\\out.wav"}, 2,
                 {"cannot create a file in its folder"}, nullptr, nullptr},
        FileCase{"block_cut_short", {"render", "DLL", "IN", "OUT", "--params", "FILE:short.blk"}, 2,
                 {"short.blk: cut short: 100 bytes", "holds 218"}, nullptr, nullptr},
        FileCase{"block_value_out_of_range", {"render", "DLL", "IN", "OUT", "--params", "FILE:wide.blk"}, 0,
                 {"wide.blk: ringFreq is 6000, outside 0 to 5000 Hz; used as it stands"}, "out.wav", nullptr},
        FileCase{"chunks_kept_in_their_places", {"render", "DLL", "FILE:chunks.wav", "OUT", "--set", "bypass=on"}, 0,
                 {"5000 frames"}, "out.wav", "chunks.wav"},
        FileCase{"rf64_read_and_written_as_riff", {"render", "DLL", "FILE:rf64.wav", "OUT", "--set", "bypass=on"}, 0,
                 {"5000 frames"}, "out.wav", "in.wav"},
        FileCase{"temporary_name_taken", {"render", "DLL", "IN", "OUT"}, 0, {"5000 frames"}, "out.wav", nullptr},
        FileCase{"streamed_data_size", {"render", "DLL", "FILE:streamed.wav", "OUT"}, 0,
                 {"data size is unset", "1000 frames"}, "out.wav", nullptr},
        FileCase{"mono_float_bit_for_bit", {"render", "DLL", "FILE:monofloat.wav", "OUT", "--set", "ringDepth=100"}, 0,
                 {"is mono"}, "out.wav", "monofloat.wav"},
        FileCase{"float_above_full_scale", {"render", "DLL", "FILE:loud.wav", "OUT", "--set", "bypass=on"}, 0,
                 {"peak in +6.0 dBFS", "clipped 1 on reading"}, "out.wav", nullptr},
        FileCase{"clipping_warned_also_when_quiet", {"render", "DLL", "FILE:loud.wav", "OUT", "--set", "bypass=on",
                 "--quiet"}, 0, {"fxrack: warning: ", "loud.wav: 1 float sample beyond full scale, held at it on reading",
                 "out.wav: 1 sample clipped at full scale after processing"}, "out.wav", nullptr},
        FileCase{"names_in_any_script", {"render", "DLL", "FILE:音声 in.wav", "FILE:音声 out.wav"}, 0,
                 {"5000 frames"}, "音声 out.wav", nullptr},
        FileCase{"saved_block_replaced_only_with_the_output", {"render", "DLL", "IN", "FILE:nowhere\\out.wav",
                 "--save-params", "FILE:ring.blk"}, 2, {"cannot create a file in its folder"}, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A plug-in that crashes, ends the process through its C runtime or was
// built with the wrong calling convention ends the render at once with one
// line naming the call, exit code 3, and the output as it was; no debugger
// and no dialog wait for anyone.
TEST_F(Fxrack, APluginThatFailsEndsTheRunWithOneLineAndLeavesTheOutput)
{
    // The texts name the library, the call and the kind of failure. 0xE06D7363 is the code under
    // which Microsoft's C++ runtime raises its exceptions, and 0xC0000005 is an access violation.
    // The address after "at" varies with the build, so the expected text stops before it.
    const struct {
        const char* library;
        const char* says;
        int linesOfItsOwn = 0;  // what the plug-in's runtime writes to the console first
    } cases[] = {
        {"test/FAULTGAIN_THROWS_IN_PROCESS",
         "FAULTGAIN_THROWS_IN_PROCESS.dll: FXProcessBuffer ended the process (a C++ exception: gain table: slot out "
         "of range)",
         2},
        {"test/FAULTGAIN_RAISES_MSVC_EXCEPTION",
         "FAULTGAIN_RAISES_MSVC_EXCEPTION.dll crashed in FXProcessBuffer: exception 0xE06D7363 (a C++ exception: "
         "gain table: no such slot) at "},
        {"test/FAULTGAIN_EXITS_IN_PROCESS", "FAULTGAIN_EXITS_IN_PROCESS.dll: FXProcessBuffer ended the process (exit())"},
        {"test/TESTFX_CRASHES_IN_PROCESS",
         "TESTFX_CRASHES_IN_PROCESS.dll crashed in FXProcessBuffer: exception 0xC0000005 at "
         "TESTFX_CRASHES_IN_PROCESS.dll+0x"},
        {"test/TESTFX_CDECL_PROCESS",
         "TESTFX_CDECL_PROCESS.dll: FXProcessBuffer left 8 bytes of arguments on the stack (it is not __stdcall)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Passes over a variant that has not been built instead of failing.
        if (!pluginBuilt(c.library))
            continue;
        writeBytes(out, "previous output");
        std::string output;
        // The difference of two unsigned tick counts stays right even if the counter wraps around
        // in between.
        const DWORD began = GetTickCount();
        EXPECT_EQ(runFxrack({"render", pluginPath(c.library), in, out, "--buffer", "64"}, &output), 3) << output;
        // A dialog or debugger waiting for an answer would hold the run past these five seconds.
        EXPECT_LT(GetTickCount() - began, 5000u) << output;
        EXPECT_NE(output.find(std::string("fxrack: ") + c.says), std::string::npos) << output;
        EXPECT_NE(output.find("; " + out + " is left as it was\n"), std::string::npos) << output;
        // One line from fxrack itself plus those the plug-in's runtime prints, so any extra
        // message fails the test.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1 + c.linesOfItsOwn) << output;
        EXPECT_EQ(readBytes(out), "previous output");
        WIN32_FIND_DATAA found;
        HANDLE left = FindFirstFileA(dir.file("*.fxrack-tmp").c_str(), &found);
        // No file may match. The name in found is filled in when the search succeeds, which is
        // exactly when this check fails and prints it.
        EXPECT_EQ(left, INVALID_HANDLE_VALUE) << found.cFileName;
        if (left != INVALID_HANDLE_VALUE)
            FindClose(left);
    }
}

TEST_F(Fxrack, LongFilesRenderInFlatMemory)
{
    // 23 minutes of 48 kHz 24-bit stereo, silent: a sparse file, quick to make.
    const uint32_t frames = 48000 * 60 * 23;
    const std::string header = wavHeader(1, 24, frames * 6, 2);
    // wavHeader fixes the rate at 44100, so the sample rate at byte 24 and the byte rate at 28 are
    // overwritten; the two must agree at 6 bytes per frame.
    std::string fmtAt48k = header;
    const uint32_t rate = 48000, byteRate = 48000 * 6;
    std::memcpy(&fmtAt48k[24], &rate, 4);
    std::memcpy(&fmtAt48k[28], &byteRate, 4);
    const std::string path = dir.file("long.wav");
    writeBytes(path, fmtAt48k);
    HANDLE h = CreateFileW(fxrack::widePath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    // Widened to 64 bits before the multiplication; the 44 is the header already in the file.
    end.QuadPart = 44 + int64_t(frames) * 6;
    // SetEndOfFile cuts or extends at the current position, so the pointer has to be moved first;
    // && keeps that order.
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    // The handle was opened with no sharing, so it must be closed before fxrack can open the file.
    CloseHandle(h);

    std::string output;
    size_t peak = 0;
    const DWORD begin = GetTickCount();
    ASSERT_EQ(runFxrack({"render", pelko, path, out, "--set", "ringDepth=50"}, &output, &peak), 0) << output;
    const double seconds = (GetTickCount() - begin) / 1000.0;
    EXPECT_NE(output.find(std::to_string(frames) + " frames"), std::string::npos) << output;
    WIN32_FILE_ATTRIBUTE_DATA written{};
    ASSERT_TRUE(GetFileAttributesExW(fxrack::widePath(out).c_str(), GetFileExInfoStandard, &written));
    // The output has the input's format and length, so the sizes must match. The low half is
    // enough, as the file is well below 4 GB.
    EXPECT_EQ(written.nFileSizeLow, end.LowPart);
    // Both files are close to 400 MB, so they are deleted as soon as they have been measured.
    DeleteFileW(fxrack::widePath(out).c_str());
    DeleteFileW(fxrack::widePath(path).c_str());
    std::printf("peak working set %.1f MB, %.2f s per minute of audio\n", peak / 1048576.0, seconds / 23);
    if (peak > 0) {  // where the platform reports it
        // 64 MB against almost 400 MB of audio: a render that held the whole file in memory would
        // go far beyond this.
        EXPECT_LT(peak, size_t(64) << 20);
    }
}

}  // namespace
