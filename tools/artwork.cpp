// Draws the plug-ins' bitmaps: the 151 × 30 logos of the three libraries with
// standard controls and the five bitmaps of the saturation panel. Each is
// written as an 8-bit BMP with a full 256-entry colour table, which the
// resource scripts in resources/ compile into the libraries.
//
// usage: artwork OUTDIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The colour table: a 6 × 6 × 6 cube (216 entries) and a 40-step grey ramp.
constexpr int cubeSteps = 6;
constexpr int greySteps = 40;
// Pixels are stored as one byte each, so cube and ramp together have to fill 256 entries exactly.
// The literal 216 in paletteEntry depends on the cube's size as well.
static_assert(cubeSteps * cubeSteps * cubeSteps + greySteps == 256);

// Cube indices count in base 6 with blue as the fastest digit: 204 is 5, 4, 0, which times 51
// gives 255, 204, 0. From 216 on the entries are greys, so 222 has level 6 × 255 / 39 = 39.
Rgb paletteEntry(int index)
{
    if (index < 216) {
        const int r = index / 36, g = index / 6 % 6, b = index % 6;
        return {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
    }
    const int level = (index - 216) * 255 / (greySteps - 1);
    return {uint8_t(level), uint8_t(level), uint8_t(level)};
}

// Searches the table for the smallest squared distance, in which a green error counts most and a
// blue one least. {40, 40, 48} is 169 away from grey 39 at index 222 and 193 from grey 45, so it
// becomes 222.
int nearestIndex(Rgb c)
{
    int best = 0;
    long bestDistance = 1L << 30;
    for (int i = 0; i < 256; ++i) {
        const Rgb p = paletteEntry(i);
        const long dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison keeps the lower index on a tie: black stands at 0 and at 216, and
        // 0 is chosen.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// 5 × 7 lettering, one string of 35 cells per glyph ('#' set).
struct Glyph {
    char c;
    const char* cells;
};
const Glyph font[] = {
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {'+', ".......#....#..#####..#....#......."}, {'-', "................###................"},
    {'(', "...#...#...#....#....#.....#.....#."}, {')', ".#.....#.....#....#....#...#...#..."},
    {'%', "##...##..#...#...#...#...#..##...##"}, {'/', ".........#...#...#...#...#........."},
    {'.', "..............................##..."}, {' ', "..................................."},
    {'a', "...........###.....#.#####...#.####"}, {'b', "#....#....#.##.##..##...##...#####."},
    {'c', "..........####.#....#....#.....####"}, {'d', "....#....#.##.##..###...##...#.####"},
    {'e', "...........###.#...#######.....###."}, {'f', "..##..#..#.#....###...#....#....#.."},
    {'g', ".....####.#...##...#.####....#.###."}, {'h', "#....#....#.##.##..##...##...##...#"},
    {'i', "..#........##....#....#....#...###."}, {'k', "#....#....#..#.#.#..##...#.#..#..#."},
    {'l', ".##....#....#....#....#....#...###."}, {'m', "..........##.#.#.#.##.#.##...##...#"},
    {'n', "..........#.##.##..##...##...##...#"}, {'o', "...........###.#...##...##...#.###."},
    {'p', "..........####.#...#####.#....#...."}, {'r', "..........#.##.##...#....#....#...."},
    {'s', "...........#####.....###.....#####."}, {'t', ".#....#...###..#....#....#..#..##.."},
    {'u', "..........#...##...##...##..##.##.#"}, {'v', "..........#...##...##...#.#.#...#.."},
    {'w', "..........#...##...##.#.##.#.#.#.#."}, {'y', "..........#...##...#.####....#.###."},
    {'B', "####.#...##...#####.#...##...#####."}, {'E', "######....#....####.#....#....#####"},
    {'H', "#...##...##...#######...##...##...#"}, {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"}, {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'N', "#...###..##.#.##..###...##...##...#"}, {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'A', ".###.#...##...#######...##...##...#"}, {'I', ".###...#....#....#....#....#...###."},
};

// Case matters in the search. The length check keeps the callers' index row × 5 + col, at most 34,
// inside the string; nullptr makes text and textUp leave a blank.
const char* glyphCells(char c)
{
    for (const Glyph& g : font)
        if (g.c == c && std::strlen(g.cells) == 35)
            return g.cells;
    return nullptr;
}

// Pixels lie row by row from the top. Drawing goes through set, which drops what falls outside, so
// shapes may hang over the edge; get has no such check and needs coordinates inside the canvas.
struct Canvas {
    int width, height;
    std::vector<Rgb> pixels;
    Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

    void set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * width + x] = c;
    }
    Rgb get(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void fill(int x, int y, int w, int h, Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, c);
    }
    // A one-pixel frame with cut corners.
    void roundedFrame(int x, int y, int w, int h, Rgb c)
    {
        // The edges stop two pixels short of the corners, and the four single pixels set at the
        // end close the gaps diagonally. The three outermost pixels of a corner keep their old
        // colour.
        for (int i = x + 2; i < x + w - 2; ++i) {
            set(i, y, c);
            set(i, y + h - 1, c);
        }
        for (int j = y + 2; j < y + h - 2; ++j) {
            set(x, j, c);
            set(x + w - 1, j, c);
        }
        set(x + 1, y + 1, c);
        set(x + w - 2, y + 1, c);
        set(x + 1, y + h - 2, c);
        set(x + w - 2, y + h - 2, c);
    }
    // Text from its top-left corner, 6 pixels a character; scale enlarges.
    void text(int x, int y, const std::string& s, Rgb c, int scale = 1)
    {
        // The position comes from k, so a character without a glyph still takes up its 6 columns.
        // At scale 2 the second character starts 12 pixels to the right.
        for (size_t k = 0; k < s.size(); ++k) {
            const char* cells = glyphCells(s[k]);
            if (!cells)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (cells[row * 5 + col] == '#')
                        fill(x + (int(k) * 6 + col) * scale, y + row * scale, scale, scale, c);
        }
    }
    // Text reading upwards, its baseline on the left: the first character at the bottom.
    void textUp(int x, int bottom, const std::string& s, Rgb c)
    {
        // Each glyph is turned a quarter to the left: its rows run rightwards from x to x + 6 and
        // its columns climb from bottom. "volume (dB)" starting at 200 reaches up to 200 - 60 - 4
        // = 136.
        for (size_t k = 0; k < s.size(); ++k) {
            const char* cells = glyphCells(s[k]);
            if (!cells)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (cells[row * 5 + col] == '#')
                        set(x + row, bottom - int(k) * 6 - col, c);
        }
    }
    // Right-aligned text, vertically centred on y.
    void textRight(int right, int y, const std::string& s, Rgb c)
    {
        // The last column drawn is right - 1: "-10" with right = 44 starts at 44 - 18 + 1 = 27,
        // and its last glyph covers 39 to 43.
        text(right - int(s.size()) * 6 + 1, y - 3, s, c);
    }
};

// Leaves out the blank column after the last character, so six characters give 35. An empty string
// gives -1.
int textWidth(const std::string& s) { return int(s.size()) * 6 - 1; }

bool writeBmp(const std::string& path, const Canvas& canvas)
{
    // BMP rows take a multiple of four bytes: a 151-pixel logo needs 152 a row, so the file has
    // 1078 + 152 × 30 = 5638 bytes.
    const uint32_t stride = (uint32_t(canvas.width) + 3) / 4 * 4;
    const uint32_t imageSize = stride * uint32_t(canvas.height);
    const uint32_t bitsOffset = 14 + 40 + 256 * 4;
    // Starting from zeros leaves the fields not set below, such as the compression type, and the
    // padding at the row ends at 0.
    std::vector<uint8_t> file(bitsOffset + imageSize, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        file[at] = uint8_t(v);
        file[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, bitsOffset);
    put32(14, 40);
    put32(18, uint32_t(canvas.width));
    put32(22, uint32_t(canvas.height));  // bottom-up rows
    put16(26, 1);
    put16(28, 8);
    put32(34, imageSize);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    put32(46, 256);
    put32(50, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = paletteEntry(i);
        file[54 + 4 * i] = c.b;
        file[55 + 4 * i] = c.g;
        file[56 + 4 * i] = c.r;
    }
    // Colours that differ only in the low two bits of a channel share a slot, and the first one
    // met decides the index for the rest.
    std::vector<int> cache(1 << 18, -1);  // 6 bits a channel is as fine as the table
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const Rgb c = canvas.get(x, y);
            const int key = (c.r >> 2) << 12 | (c.g >> 2) << 6 | (c.b >> 2);
            if (cache[key] < 0)
                cache[key] = nearestIndex(c);
            file[bitsOffset + size_t(canvas.height - 1 - y) * stride + x] = uint8_t(cache[key]);
        }
    // Writing beside the target and renaming at the end keeps a half-written bitmap from appearing
    // under the final name.
    const std::string temporary = path + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may reach the disk only then.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// ---- the logos of the libraries with standard controls

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

// A dark plate with the product name and a wave drawn by the effect's own shape.
Canvas logo(const std::string& name, Rgb accent, double (*wave)(double))
{
    Canvas c(151, 30, Rgb{40, 40, 48});
    c.fill(1, 1, 149, 28, Rgb{24, 24, 32});
    c.roundedFrame(0, 0, 151, 30, Rgb{153, 153, 170});
    c.text(8, 8, name, white, 2);
    // The curve gets the space right of the name: "LUMBARON" is 94 pixels wide at scale 2, so it
    // runs from column 110 to 143. A wave within -1 … 1 stays between rows 5 and 25.
    const int left = 8 + textWidth(name) * 2 + 8, right = 144;
    int previous = 15;
    for (int x = left; x < right; ++x) {
        const double t = double(x - left) / (right - left);
        const int y = 15 - int(10 * wave(t));
        // Filling the column from the previous height to the new one keeps steep parts of the wave
        // connected.
        for (int j = std::min(previous, y); j <= std::max(previous, y); ++j)
            c.set(x, j, accent);
        previous = y;
    }
    return c;
}

double ringWave(double t)
{
    // Six carrier cycles fall under one envelope cycle, which crosses zero in the middle, so the
    // wave swells twice.
    const double carrier = t * 6.2831853 * 6, envelope = t * 6.2831853;
    return 0.9 * __builtin_sin(carrier) * __builtin_sin(envelope);
}
double tremoloWave(double t) { return 0.8 * __builtin_sin(t * 6.2831853 * 3) * (0.6 + 0.4 * __builtin_cos(t * 12.566)); }
// Three bursts, each repeat quieter than the one before.
double echoWave(double t)
{
    const double phase = t * 3 - int(t * 3);
    // For t below 1 this is 0, 1 or 2, giving levels of 1, 0.6 and 0.36.
    const double repeat = int(t * 3);
    return 0.95 * __builtin_sin(t * 6.2831853 * 7.5) * __builtin_exp(-phase * 2) * __builtin_pow(0.6, repeat);
}

// ---- the saturation panel

constexpr Rgb lettering{238, 221, 204};
constexpr Rgb frameColour{221, 187, 170};
constexpr Rgb lampSpot{34, 8, 8};

// The dark red ground, textured by a fixed pseudo-random grain.
Canvas panelGround()
{
    Canvas c(500, 300, black);
    // The fixed start makes the picture the same on each run. It must not be zero, from which the
    // shifts and exclusive-ors below would yield nothing but zeros.
    uint32_t grain = 0x9e3779b9u;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            // About 9 pixels in 100 get the darker red, which is not in the table and is saved as
            // its nearest entry, {51, 0, 0}.
            c.set(x, y, grain % 100 < 9 ? Rgb{68, 0, 0} : Rgb{102, 0, 0});
        }
    return c;
}

void frameWithTitle(Canvas& c, int x, int y, int w, int h, const std::string& title)
{
    c.roundedFrame(x, y, w, h, frameColour);
    c.text(x + (w - textWidth(title)) / 2, y + 4, title, lettering);
}

// One LED row of the 24 × 200 meter: a black line, three lines of the cells'
// colour, a black line; two 12-pixel cells with a black edge.
void meterRow(Canvas& c, int x, int y, Rgb cell)
{
    c.fill(x, y, 24, 5, black);
    // The cells fill columns 1 to 10 and 13 to 22. With rows 5 pixels apart, two black lines
    // separate one row's colour from the next.
    for (int half = 0; half < 2; ++half)
        c.fill(x + half * 12 + 1, y + 1, 10, 3, cell);
}

// Rows count from the top, one dB each. darkColour has to change at the same rows, or lit and dark
// cells would disagree.
Rgb litColour(int row) { return row < 3 ? Rgb{255, 0, 0} : row < 6 ? Rgb{255, 255, 0} : Rgb{0, 255, 0}; }
Rgb darkColour(int row) { return row < 3 ? Rgb{102, 0, 0} : row < 6 ? Rgb{102, 102, 0} : Rgb{0, 51, 0}; }

constexpr int sliderTop = 50, sliderBottom = 250;

void sliderTrack(Canvas& c, int columnLeft)
{
    // Both ends are included, hence 201 rows. Offsets 10 and 11 are the middle columns of the
    // 22-pixel cap when its left edge is at columnLeft.
    c.fill(columnLeft + 10, sliderTop, 2, sliderBottom - sliderTop + 1, Rgb{17, 0, 0});
}

Canvas panelFace()
{
    Canvas c = panelGround();
    // meter: marks 0 … -40 dB at 5 pixels per dB
    frameWithTitle(c, 4, 18, 96, 270, "meter");
    // Cells have the same size and spacing here as in meterLit, so that bitmap laid at (48, 50)
    // covers them exactly.
    for (int row = 0; row < 40; ++row)
        meterRow(c, 48, 50 + 5 * row, darkColour(row));
    for (int mark = 0; mark <= 4; ++mark)
        c.textRight(44, 50 + 50 * mark, mark == 0 ? "0" : "-" + std::to_string(10 * mark), lettering);
    c.textUp(10, 200, "volume (dB)", lettering);
    c.fill(78, 50, 15, 15, lampSpot);
    c.fill(78, 225, 15, 15, lampSpot);
    c.text(80, 68, "in", lettering);
    c.text(77, 216, "out", lettering);

    // sat: threshold 0 … -40 dB (5 px a dB), drive 100 … 0 % (2 px a percent)
    frameWithTitle(c, 104, 18, 166, 270, "sat");
    sliderTrack(c, 149);
    sliderTrack(c, 199);
    for (int mark = 0; mark <= 4; ++mark)
        c.textRight(146, 50 + 50 * mark, mark == 0 ? "0" : "-" + std::to_string(10 * mark), lettering);
    // text takes the top edge, so 3 is subtracted to centre a label on its mark: 60 stands at 50 +
    // 80 = 130.
    for (int mark = 0; mark <= 5; ++mark)
        c.text(225, 50 + 40 * mark - 3, std::to_string(100 - 20 * mark), lettering);
    c.textUp(108, 230, "threshold (dB)", lettering);
    c.textUp(256, 210, "drive (%)", lettering);

    // the lamp column: type, bypass, power, and the logo plate at the bottom
    frameWithTitle(c, 276, 18, 100, 80, "");
    c.text(276 + (100 - textWidth("type")) / 2, 26, "type", lettering);
    c.fill(291, 41, 15, 15, lampSpot);
    c.text(312, 45, "tape", lettering);
    c.fill(291, 71, 15, 15, lampSpot);
    c.text(312, 75, "tube", lettering);
    frameWithTitle(c, 276, 120, 100, 48, "bypass");
    c.fill(291, 143, 15, 15, lampSpot);
    c.text(312, 147, "on/off", lettering);
    frameWithTitle(c, 276, 180, 100, 48, "power");
    c.fill(291, 203, 15, 15, lampSpot);
    c.text(312, 207, "on/off", lettering);
    c.fill(280, 240, 92, 44, Rgb{51, 10, 10});
    c.roundedFrame(280, 240, 92, 44, frameColour);
    c.text(290, 249, "OSTRIK", white, 2);
    c.text(302, 269, "saturation", lettering);

    // out: +10 … -30 dB at 5 px a dB
    frameWithTitle(c, 380, 18, 116, 270, "out");
    sliderTrack(c, 429);
    for (int mark = 0; mark <= 4; ++mark) {
        // The scale starts at +10, which puts 0 dB at y = 100. to_string writes a minus sign but
        // no plus, so that is added for positive values.
        const int db = 10 - 10 * mark;
        c.textRight(424, 50 + 50 * mark, db > 0 ? "+" + std::to_string(db) : std::to_string(db), lettering);
    }
    c.textUp(470, 200, "volume (dB)", lettering);
    return c;
}

// The grey cap with a blue index line across rows 17 and 18.
Canvas sliderThumb()
{
    // The ground's main red remains at the four corner pixels, which the two overlapping grey
    // rectangles leave uncovered; this rounds the cap.
    Canvas c(22, 38, Rgb{102, 0, 0});
    c.fill(1, 0, 20, 38, Rgb{170, 170, 170});
    c.fill(0, 1, 22, 36, Rgb{170, 170, 170});
    c.fill(2, 1, 18, 2, Rgb{221, 221, 221});
    c.fill(2, 35, 18, 2, Rgb{102, 102, 102});
    c.fill(1, 17, 20, 2, Rgb{0, 51, 255});
    return c;
}

Canvas lamp(Rgb centre, Rgb rim)
{
    Canvas c(15, 15, lampSpot);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            // Squared distance from the centre (7, 7): up to 16 is the core and up to 49 the rim.
            // A corner has 98 and keeps the spot colour.
            const int dx = x - 7, dy = y - 7, d = dx * dx + dy * dy;
            if (d <= 49)
                c.set(x, y, d <= 16 ? centre : rim);
        }
    c.set(5, 5, white);
    return c;
}

Canvas meterLit()
{
    Canvas c(24, 200, black);
    for (int row = 0; row < 40; ++row)
        meterRow(c, 0, 5 * row, litColour(row));
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: artwork OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Setting up this array draws the canvases, so drawing is finished before the first file is
    // opened.
    struct Output {
        const char* file;
        Canvas canvas;
    } outputs[] = {
        {"pelko_logo.bmp", logo("OSMA32", Rgb{255, 204, 0}, ringWave)},
        {"lumbaron_logo.bmp", logo("LUMBARON", Rgb{0, 204, 255}, tremoloWave)},
        {"talven_logo.bmp", logo("HESMORA", Rgb{102, 255, 102}, echoWave)},
        {"virel_panel.bmp", panelFace()},
        {"virel_thumb.bmp", sliderThumb()},
        {"virel_lamp_off.bmp", lamp(Rgb{119, 0, 0}, Rgb{68, 0, 0})},
        {"virel_lamp_on.bmp", lamp(Rgb{0, 255, 0}, Rgb{0, 153, 0})},
        {"virel_meter_lit.bmp", meterLit()},
    };
    // The first failure ends the run with 1, and bitmaps written before it stay. OUTDIR must
    // exist, as nothing here creates it.
    for (const Output& o : outputs)
        if (!writeBmp(dir + "/" + o.file, o.canvas)) {
            std::fprintf(stderr, "artwork: %s/%s: cannot write\n", dir.c_str(), o.file);
            return 1;
        }
    return 0;
}
