// fxrack shot: a PNG of the setup window's client area, and one clear line
// with exit code 2 for every bad call.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "winetest.h"

namespace {

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Shot : ::testing::Test {
    void SetUp() override
    {
        if (!pluginBuilt("PELKO"))
            GTEST_SKIP() << "PELKO is not built";
    }
    ScratchDir dir;
};

TEST_F(Shot, WritesAPngOfTheClientAreaOfTheSlotsWindow)
{
    std::string output;
    const std::string png = dir.file("pelko.png");
    ASSERT_EQ(runFxrack({"shot", pluginPath("PELKO"), png, "--slot", "3", "--track", "8", "--set", "ringDepth=80"},
                        &output),
              0)
        << output;
    EXPECT_NE(output.find("\"Osma32 1.6 - Output Track 1\""), std::string::npos) << output;
    const std::vector<uint8_t> bytes = fileBytes(png);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    const uint32_t width = bigEndian32(&bytes[16]), height = bigEndian32(&bytes[20]);
    EXPECT_NE(output.find(std::to_string(width) + " x " + std::to_string(height) + " pixels"), std::string::npos)
        << output;
    EXPECT_TRUE(width > 300 && width <= 350 && height > 180 && height <= 233) << width << " x " << height;
    EXPECT_EQ(GetFileAttributesA((png + ".part").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Shot, BadCallsFailWithOneLineAndLeaveTheOutputAlone)
{
    const std::string png = dir.file("kept.png");
    std::ofstream(png, std::ios::binary) << "old picture";
    const std::string plugin = pluginPath("PELKO");
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"shot", plugin}, "shot needs PLUGIN.dll OUT.png"},
        {{"shot", plugin, png, "--slot", "44"}, "--slot 44"},
        {{"shot", plugin, png, "--track", "-1"}, "--track -1"},
        {{"shot", plugin, png, "--slot"}, "--slot: needs a value"},
        {{"shot", plugin, png, "--set", "warp=9"}, "--set warp=9"},
        {{"shot", plugin, png, "--zoom"}, "--zoom: unknown option"},
        {{"shot", dir.file("missing.dll"), png}, "missing.dll"},
        {{"shot", plugin, dir.file("no-such-folder\\x.png")}, "x.png: cannot write"},
        {{"gui", plugin, "extra"}, "gui needs PLUGIN.dll"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runFxrack(c.args, &output), 2) << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(fileBytes(png).size(), 11u) << c.mentions;
    }
}

}  // namespace
