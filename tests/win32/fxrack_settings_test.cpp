// fxrack's named and written-down settings: every preset of every plug-in
// renders as the --set line info prints for it, a block printed by params
// renders alike from the printed text, and a mono file made stereo.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "winetest.h"

namespace {

struct FxrackSettings : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.wav");
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeWav(in, testWav(16, false, 2, 30000), &why)) << why;
    }
    std::string readBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        return fxrack::readFileBytes(path, &bytes, &why) ? std::string(bytes.begin(), bytes.end()) : "";
    }
    void writeText(const std::string& path, const std::string& text)
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeFileReplacing(path, text.data(), text.size(), &why)) << why;
    }
    // The rendered file's bytes, or "" with the failure recorded.
    std::string render(const std::string& library, std::vector<std::string> options, const std::string& name)
    {
        std::vector<std::string> args = {"render", pluginPath(library), in, dir.file(name)};
        args.insert(args.end(), options.begin(), options.end());
        std::string output;
        EXPECT_EQ(runFxrack(args, &output), 0) << output;
        return readBytes(dir.file(name));
    }
};

// What fxrack printed, its line ends as LF alone.
std::string lines(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Splits at any run of white space. A printed line of --set options thus turns directly into
// arguments, and the indent in front of it yields no empty word.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> all;
    for (std::string w; in >> w;)
        all.push_back(w);
    return all;
}

TEST_F(FxrackSettings, EveryPresetRendersAsItsPrintedSetLineAndChangesTheSound)
{
    for (const char* library : {"PELKO", "LUMBARON", "TALVEN", "VIREL"}) {
        std::string listing;
        ASSERT_EQ(runFxrack({"info", pluginPath(library), "--presets"}, &listing), 0) << listing;
        const std::string defaults = render(library, {}, "defaults.wav");
        listing = lines(listing);
        // The 25 is the length of the heading with its line break, so reading starts at the first
        // preset row.
        std::istringstream rows(listing.substr(listing.find("presets (--preset NAME):\n") + 25));
        int presets = 0;
        // Preset rows are indented by two spaces; the first line that is not ends the list.
        for (std::string line; std::getline(rows, line) && line.rfind("  ", 0) == 0; ++presets) {
            // The first word of a row is the preset's name. With it removed, the rest is a ready
            // list of --set arguments.
            std::vector<std::string> sets = words(line);
            const std::string name = sets[0];
            sets.erase(sets.begin());
            SCOPED_TRACE(std::string(library) + " " + name);
            const std::string named = render(library, {"--preset", name}, "preset.wav");
            EXPECT_EQ(named, render(library, sets, "sets.wav"));
            // A preset that sounded like the defaults would make the comparison above pass even if
            // --preset did nothing.
            EXPECT_NE(named, defaults);
        }
        // Also guards the loop itself: had the row format changed so that nothing matched, the
        // checks inside would never have run.
        EXPECT_GE(presets, 3) << listing;
    }
}

TEST_F(FxrackSettings, ASetAfterAPresetWins)
{
    // The additional dark-repeats must leave no trace, so a later preset replaces an earlier one
    // completely and the single --set still applies on top.
    EXPECT_EQ(render("TALVEN", {"--preset", "slapback", "--set", "delayTime=200"}, "a.wav"),
              render("TALVEN", {"--preset", "dark-repeats", "--preset", "slapback", "--set", "delayTime=200"}, "b.wav"));
    EXPECT_NE(render("TALVEN", {"--preset", "slapback", "--set", "delayTime=200"}, "a.wav"),
              render("TALVEN", {"--preset", "slapback"}, "c.wav"));
}

// Off the window's grid: ringDepth 25.5 % and lfoSpeed 0.29 Hz (stored 29,
// which "--set lfoSpeed=0.29" would store as 28).
TEST_F(FxrackSettings, ParamsPrintsEachSlotAsTheLineThatRendersItsRecord)
{
    const std::string block = dir.file("ring.blk");
    std::string output;
    ASSERT_EQ(runFxrack({"play", pluginPath("PELKO"), in, "--no-window", "--device", "none", "--slot", "2", "--set",
                         "ringDepth=25.5", "--set", "lfoSpeed=0.291", "--set", "lfoDepth=80", "--save-params", block},
                        &output),
              0)
        << output;
    ASSERT_EQ(runFxrack({"params", block}, &output), 0) << output;
    std::istringstream text(lines(output));
    std::vector<std::string> printed;
    for (std::string line; std::getline(text, line);)
        printed.push_back(line);
    // One heading for the block and two lines for each of the three slots: 1 + 2 * 3 = 7. Slot 0
    // is therefore at 1 and 2, and slot 2 at 5 and 6.
    ASSERT_EQ(printed.size(), 7u) << output;
    EXPECT_EQ(printed[0], "# block \"RING MOD 1.4\", slots in use: 0 1 2");
    // Slot 0 was never set, so its line shows the plug-in's defaults.
    EXPECT_EQ(printed[2], "--set ringFreq=500 --set ringDepth=25 --set bypass=off --set lfoSpeed=5.00 --set lfoDepth=0");
    EXPECT_EQ(printed[5], "# slot 2");
    const std::string line2 = printed[6];
    EXPECT_EQ(line2, "--set ringFreq=500 --set ringDepth=25.5 --set bypass=off --set lfoSpeed=0.291 --set lfoDepth=80");

    // The line in a file, as a settings file under version control would be.
    writeText(dir.file("ring.txt"), "# from ring.blk, slot 2\n" + line2 + "\n");
    std::vector<std::string> sets = words(line2);
    EXPECT_EQ(render("PELKO", {"--params", dir.file("ring.txt")}, "text.wav"), render("PELKO", sets, "sets.wav"));
    // The same settings with the speed rounded to two decimals must sound different. That is why
    // the printed line needs the third decimal.
    EXPECT_NE(render("PELKO", {"--params", dir.file("ring.txt")}, "text.wav"),
              render("PELKO", {"--set", "ringDepth=25.5", "--set", "lfoSpeed=0.29", "--set", "lfoDepth=80"},
                     "window.wav"));
}

TEST_F(FxrackSettings, ParamsReadsOlderFormatsInTheUnitsThePlugInReads)
{
    // "TREMOLO/PAN": 32 slots from 160, speed in tenths of a hertz.
    std::string old(160 + 8 * 32, '\0');
    std::memcpy(&old[0], "TREMOLO/PAN", 12);
    // The flag of slot 3 in the table that starts at byte 32. No other slot is marked, so only
    // this one may be printed.
    old[32 + 3] = 1;
    const uint8_t record[8] = {2, 1, 25, 0, 0xee, 2, 0, 0};  // square, autopan, 2.5 Hz, 75 %
    // Records here are 8 bytes long, so slot 3 starts at 160 + 24 = 184. The depth bytes 0xee and
    // 2 make 0x02EE, or 750 tenths of a percent.
    std::memcpy(&old[160 + 8 * 3], record, sizeof record);
    writeText(dir.file("old.blk"), old);
    std::string output;
    ASSERT_EQ(runFxrack({"params", dir.file("old.blk")}, &output), 0) << output;
    EXPECT_EQ(lines(output), "# block \"TREMOLO/PAN\" (an older format of \"TREMOLO/PAN 1.4\"), slots in use: 3\n# slot 3\n"
                      "--set modFunction=square --set modMode=autopan --set modSpeed=2.50 --set modDepth=75 "
                      "--set bypass=off\n");
}

TEST_F(FxrackSettings, StereoProcessesMonoAsTwoEqualChannels)
{
    std::string why, output;
    const fxrack::WavAudio mono = testWav(24, false, 1, 30000);
    ASSERT_TRUE(fxrack::writeWav(in, mono, &why)) << why;
    render("LUMBARON", {"--stereo", "--preset", "ping-pong"}, "made.wav");
    fxrack::WavAudio stereo = mono, made, expected;
    stereo.channels = 2;
    stereo.format[2] = 2;                            // channels
    stereo.format[12] = uint8_t(2 * stereo.format[12]);  // block align
    stereo.samples32.clear();
    for (int32_t s : mono.samples32)
        stereo.samples32.insert(stereo.samples32.end(), {s, s});
    ASSERT_TRUE(fxrack::writeWav(in, stereo, &why)) << why;
    render("LUMBARON", {"--preset", "ping-pong"}, "stereo.wav");
    ASSERT_TRUE(fxrack::readWav(dir.file("made.wav"), &made, &why)) << why;
    ASSERT_TRUE(fxrack::readWav(dir.file("stereo.wav"), &expected, &why)) << why;
    EXPECT_EQ(made.channels, 2);
    EXPECT_EQ(made.samples32, expected.samples32);
    EXPECT_NE(made.samples32, stereo.samples32);  // the autopan moved it

    ASSERT_TRUE(fxrack::writeWav(in, mono, &why)) << why;
    ASSERT_EQ(runFxrack({"render", pluginPath("LUMBARON"), in, dir.file("mono.wav")}, &output), 0) << output;
    EXPECT_NE(output.find("is mono; plug-ins pass mono audio through unchanged (--stereo processes it"),
              std::string::npos)
        << output;
}

}  // namespace
