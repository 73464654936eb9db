// fxrack render with several inputs into a folder: each output as its own
// render (of a chain here) makes it, a failing file among them reported on its own line with
// the others still written, and the inputs that cannot be rendered refused.
#include <algorithm>

#include "winetest.h"

namespace {

// Both tests drive fxrack through runFxrack on files in a scratch folder, then check the exit
// code, the printed text and the bytes on disk. The output folder is created before each test
// starts, so a test can plant files there ahead of the run and see afterwards whether they were
// touched. The folder's path is built from the scratch folder, which therefore has to stay the
// earlier member.
struct FxrackBatch : ::testing::Test {
    ScratchDir dir;
    std::string into = dir.file("out");
    void SetUp() override
    {
        // A folder that already exists is accepted; GetLastError is only consulted when the
        // creation has failed.
        ASSERT_TRUE(CreateDirectoryW(fxrack::widePath(into).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // A file that can't be read comes back as an empty string, so a missing output differs from
    // any expected text that isn't empty.
    std::string readBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        return fxrack::readFileBytes(path, &bytes, &why) ? std::string(bytes.begin(), bytes.end()) : "";
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
    // recorded.
    void writeBytes(const std::string& path, const std::string& bytes)
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeFileReplacing(path, bytes.data(), bytes.size(), &why)) << why;
    }
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(FxrackBatch, EveryInputIsWrittenAsItsOwnRenderAndABadOneFailsAlone)
{
    std::string why, output;
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    // Bit depths alternate, 16 for a, c and e and 24 for b and d, and the size argument runs from
    // 20000 to 23908, never a multiple of the 700 given to --buffer.
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(fxrack::writeWav(dir.file(names[i]), testWav(i % 2 ? 24 : 16, false, 2, 20000 + 977 * i), &why))
            << why;
    writeBytes(dir.file("bad.wav"), "not audio");
    // Planted under the name the bad input's output would take, to show that a failed render
    // leaves an earlier file alone.
    writeBytes(dir.file("out\\bad.wav"), "previous output");
    // Through a chain: what follows the inputs goes to each input's render.
    const std::vector<std::string> options = {"--preset", "dark-repeats", "--set", "feedback=40", "--buffer", "700",
                                              "+", pluginPath("LUMBARON"), "--preset", "chop"};
    std::vector<std::string> args = {"render", pluginPath("TALVEN")};
    for (const std::string& n : names)
        args.push_back(dir.file(n));
    // Index 4 is just after b.wav, so good files stand on both sides of the bad one and c, d and e
    // show that the run carries on past it.
    args.insert(args.begin() + 4, dir.file("bad.wav"));
    args.insert(args.end(), {"--into", into});
    args.insert(args.end(), options.begin(), options.end());
    // One bad input makes the whole run exit with 2, even though the other five are written.
    EXPECT_EQ(runFxrack(args, &output), 2) << output;
    // A line a file, and a warning before those that clipped.
    EXPECT_EQ(count(output, "\n") - count(output, "fxrack: warning: "), names.size() + 1) << output;
    EXPECT_EQ(count(output, "bad.wav: not a WAV file"), 1u) << output;
    EXPECT_EQ(readBytes(dir.file("out\\bad.wav")), "previous output");
    for (const std::string& n : names) {
        std::vector<std::string> single = {"render", pluginPath("TALVEN"), dir.file(n), dir.file("single.wav")};
        single.insert(single.end(), options.begin(), options.end());
        // single.wav is reused for each name, so a failed render must stop the test before the
        // previous name's bytes are compared.
        ASSERT_EQ(runFxrack(single, &output), 0) << output;
        EXPECT_EQ(readBytes(dir.file("out\\" + n)), readBytes(dir.file("single.wav"))) << n;
    }
}

TEST_F(FxrackBatch, RefusesAnInputThatWouldBeItsOwnOutputAndANameGivenTwice)
{
    std::string why, output;
    // The two x.wav files differ in size, 3000 against 4000, so overwriting one with a render of
    // the other would show.
    ASSERT_TRUE(fxrack::writeWav(dir.file("out\\x.wav"), testWav(16, false, 2, 3000), &why)) << why;
    ASSERT_TRUE(fxrack::writeWav(dir.file("x.wav"), testWav(16, false, 2, 4000), &why)) << why;
    const std::string before = readBytes(dir.file("out\\x.wav"));
    EXPECT_EQ(runFxrack({"render", pluginPath("PELKO"), dir.file("out\\x.wav"), "--into", into}, &output), 2);
    EXPECT_NE(output.find("would be its own output"), std::string::npos) << output;
    EXPECT_EQ(readBytes(dir.file("out\\x.wav")), before);
    // Both arguments lead to the same file, the second by going into out and back up, so comparing
    // the paths as typed would not catch it.
    EXPECT_EQ(runFxrack({"render", pluginPath("PELKO"), dir.file("x.wav"), dir.file("out\\..\\x.wav"), "--into", into},
                        &output),
              2);
    EXPECT_NE(output.find("given twice"), std::string::npos) << output;
    EXPECT_EQ(runFxrack({"render", pluginPath("PELKO"), dir.file("x.wav"), "--into", dir.file("x.wav")}, &output), 2);
    EXPECT_NE(output.find("not a folder"), std::string::npos) << output;
    // There is a single input here, so the refusal depends on --into being given and not on how
    // many files there are.
    EXPECT_EQ(runFxrack({"render", pluginPath("PELKO"), dir.file("x.wav"), "--into", into, "--save-params",
                         dir.file("x.blk")},
                        &output),
              2);
    EXPECT_NE(output.find("with --into every input's render would write it"), std::string::npos) << output;
}

}  // namespace
