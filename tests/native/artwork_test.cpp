// The bitmaps tools/artwork draws: 8-bit with full colour tables, the sizes
// the windows paint, and the saturation meter's row structure that the panel
// copies rows out of.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Bmp {
    int width = 0, height = 0, bitCount = 0, colours = 0;
    std::vector<uint8_t> file;
    uint32_t bitsOffset = 0;

    uint32_t le32(size_t at) const
    {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24;
    }
    // The colour at (x, y), y from the top, as 0xRRGGBB.
    uint32_t colour(int x, int y) const
    {
        const uint32_t stride = (uint32_t(width) + 3) / 4 * 4;
        const uint8_t index = file[bitsOffset + size_t(height - 1 - y) * stride + x];
        const size_t entry = 14 + 40 + 4 * size_t(index);
        return uint32_t(file[entry + 2]) << 16 | file[entry + 1] << 8 | file[entry];
    }
};

Bmp readBmp(const std::string& name)
{
    Bmp bmp;
    std::ifstream in(std::string(FX_ARTWORK_DIR) + "/" + name, std::ios::binary);
    bmp.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bmp.file.size() < 14 + 40 + 1024 || bmp.file[0] != 'B' || bmp.file[1] != 'M')
        return bmp;
    bmp.bitsOffset = bmp.le32(10);
    bmp.width = int(bmp.le32(18));
    bmp.height = int(bmp.le32(22));
    bmp.bitCount = bmp.file[28];
    bmp.colours = int(bmp.le32(46));
    return bmp;
}

TEST(Artwork, EveryBitmapIsEightBitWithAFullColourTableAndItsSize)
{
    const struct {
        const char* file;
        int width, height;
    } cases[] = {
        {"pelko_logo.bmp", 151, 30},     {"lumbaron_logo.bmp", 151, 30}, {"talven_logo.bmp", 151, 30},
        {"virel_panel.bmp", 500, 300},   {"virel_thumb.bmp", 22, 38},    {"virel_lamp_off.bmp", 15, 15},
        {"virel_lamp_on.bmp", 15, 15},   {"virel_meter_lit.bmp", 24, 200},
    };
    for (const auto& c : cases) {
        const Bmp bmp = readBmp(c.file);
        EXPECT_EQ(bmp.width, c.width) << c.file;
        EXPECT_EQ(bmp.height, c.height) << c.file;
        EXPECT_EQ(bmp.bitCount, 8) << c.file;
        EXPECT_EQ(bmp.colours, 256) << c.file;
        EXPECT_EQ(bmp.bitsOffset, 14u + 40 + 1024) << c.file;
        EXPECT_EQ(bmp.file.size(), bmp.bitsOffset + (uint32_t(c.width) + 3) / 4 * 4 * c.height) << c.file;
    }
}

// Each 5-pixel row: a black line, three lit lines, a black line; red for the
// top three rows, yellow for the next three, green below. The face's meter
// has the same rows unlit.
TEST(Artwork, MeterRowsHaveTheirStructureAndColours)
{
    const Bmp lit = readBmp("virel_meter_lit.bmp");
    const Bmp face = readBmp("virel_panel.bmp");
    ASSERT_EQ(lit.height, 200);
    ASSERT_EQ(face.height, 300);
    for (int row = 0; row < 40; ++row) {
        const uint32_t expected = row < 3 ? 0xff0000 : row < 6 ? 0xffff00 : 0x00ff00;
        for (int half = 0; half < 2; ++half) {
            const int x = half * 12 + 5;
            EXPECT_EQ(lit.colour(x, 5 * row), 0u) << row;
            EXPECT_EQ(lit.colour(x, 5 * row + 4), 0u) << row;
            for (int line = 1; line <= 3; ++line)
                EXPECT_EQ(lit.colour(x, 5 * row + line), expected) << row;
            EXPECT_EQ(face.colour(48 + x, 50 + 5 * row), 0u) << row;
            const uint32_t dark = face.colour(48 + x, 50 + 5 * row + 2);
            EXPECT_NE(dark, 0u) << row;
            EXPECT_NE(dark, expected) << row;
        }
    }
}

TEST(Artwork, TheThumbCarriesItsBlueIndexOnRowsSeventeenAndEighteen)
{
    const Bmp thumb = readBmp("virel_thumb.bmp");
    ASSERT_EQ(thumb.height, 38);
    for (int y = 0; y < 38; ++y) {
        const uint32_t c = thumb.colour(11, y);
        const bool blue = (c & 0xff) > 0x80 && (c >> 16) < 0x40;
        EXPECT_EQ(blue, y == 17 || y == 18) << y;
    }
}

}  // namespace
