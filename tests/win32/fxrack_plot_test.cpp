// fxrack plot: the data behind each figure (--data) checked against what
// each sound must do, and one clear line with exit code 2 for bad calls.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "winetest.h"

namespace {

// Reads in binary mode, since text mode on Windows would turn CR LF into LF and so change PNG
// bytes. A file that cannot be opened gives an empty string, which then fails the caller's checks
// on size or contents.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Needs four bytes from `at` on; the caller checks the length first. The bytes 00 00 03 20 give
// 800.
uint32_t bigEndian32(const std::string& s, size_t at)
{
    // The cast to uint8_t comes first because a plain char may be signed: 0x80 would otherwise
    // widen to 0xFFFFFF80 and spoil the higher bytes.
    auto b = [&](size_t i) { return uint32_t(static_cast<uint8_t>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The units depend on the panel: dBFS against dBFS in a transfer curve, milliseconds against a
// gain factor in the tremolo figure, Hz against dB in a spectrum.
struct Point {
    double x, y;
};

// The CSV of --data: rows of "panel,series,x,y".
struct PlotData {
    // Points stay in the order of the rows, which the tests rely on when they take front() as the
    // start of a curve and back() as its end.
    std::map<std::string, std::vector<Point>> series;  // "panel/series"
    // The row "transfer,value: threshold (dBFS),-20" is stored as "transfer/threshold (dBFS)" with
    // -20.
    std::map<std::string, double> values;              // "panel/name"

    // Sorts each row into one of the two maps or drops it. A wrong header is reported but parsing
    // goes on, because ASSERT cannot be used in a constructor. Empty text fails the header check
    // and leaves both maps empty.
    explicit PlotData(const std::string& csv)
    {
        std::istringstream lines(csv);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "panel,series,x,y");
        while (std::getline(lines, line)) {
            // Fields split at commas outside quotes; "" is a quote inside them.
            std::vector<std::string> fields(1);
            // Starts afresh with each line, so a quoted field cannot run over a line break.
            bool quoted = false;
            for (size_t i = 0; i < line.size(); ++i) {
                // This test must come before the one for a single quote, which would otherwise
                // close the field. The ++i in the branch takes the second quote of the pair, so
                // "a""b" is read as a"b.
                if (line[i] == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
                    fields.back() += line[++i];
                else if (line[i] == '"')
                    quoted = !quoted;
                else if (line[i] == ',' && !quoted)
                    fields.emplace_back();
                else
                    fields.back() += line[i];
            }
            // Guards the reads of fields[1] and fields[2] below; blank and cut-off rows are passed
            // over.
            if (fields.size() < 3)
                continue;
            const std::string key = fields[0] + "/" + fields[1];
            // 7 is the length of "value: ". Rows whose name starts with "mark: " go into neither
            // map, so series holds curve points alone. std::stod throws on text that is no number,
            // which ends the test as failed.
            if (fields[1].rfind("value: ", 0) == 0)
                values[fields[0] + "/" + fields[1].substr(7)] = std::stod(fields[2]);
            else if (fields.size() == 4 && fields[1].rfind("mark: ", 0) != 0)
                series[key].push_back({std::stod(fields[2]), std::stod(fields[3])});
        }
    }
    // The reference points into this object, so the PlotData must outlive it; the tests keep it in
    // a local `data` for that reason.
    const std::vector<Point>& points(const std::string& key) const
    {
        // Static, so that the reference returned for an unknown key stays valid after the call.
        static const std::vector<Point> none;
        const auto found = series.find(key);
        EXPECT_NE(found, series.end()) << key;
        return found == series.end() ? none : found->second;
    }
    double value(const std::string& key) const
    {
        const auto found = values.find(key);
        EXPECT_NE(found, values.end()) << key;
        // NAN compares unequal to every number, so a check on a missing value fails as well
        // instead of passing by chance.
        return found == values.end() ? NAN : found->second;
    }
};

// GoogleTest builds a new fixture for each test, so files left by one test are not seen by the
// next.
struct FxrackPlot : ::testing::Test {
    ScratchDir dir;
    // Both paths are made from `dir`, which therefore has to be declared before them.
    std::string png = dir.file("plot.png"), csv = dir.file("plot.csv");

    // Plots `library` with `options` and reads its data back.
    PlotData plot(const std::string& library, std::vector<std::string> options)
    {
        // Every call writes to the same two paths, so a later case in a loop replaces the files of
        // the one before; the data is parsed into memory before that happens.
        std::vector<std::string> args = {"plot", pluginPath(library), png, "--data", csv};
        args.insert(args.end(), options.begin(), options.end());
        std::string output;
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_EQ(runFxrack(args, &output), 0) << output;
        const std::string picture = fileText(png);
        EXPECT_GT(picture.size(), 1000u) << output;
        // A PNG begins with an 8-byte signature whose bytes 1 to 3 spell "PNG". The first chunk's
        // length and type follow, then the width at byte 16 and the height at byte 20, so 24 bytes
        // are needed to read both. The size found there must be the one printed in the output.
        if (picture.size() > 24) {
            EXPECT_EQ(picture.substr(1, 3), "PNG");
            EXPECT_NE(output.find(std::to_string(bigEndian32(picture, 16)) + " x " +
                                  std::to_string(bigEndian32(picture, 20)) + " pixels"),
                      std::string::npos)
                << output;
        }
        return PlotData(fileText(csv));
    }
};

TEST_F(FxrackPlot, TransferCurvePassesBelowTheThresholdAndStaysBelowFullScaleAbove)
{
    // With no satType set both curves are expected; naming tube leaves that one alone in the
    // figure.
    const struct {
        std::vector<std::string> sets;
        double threshold;
        std::vector<std::string> curves;
    } cases[] = {
        {{}, -20, {"tape", "tube"}},
        {{"--set", "satThreshold=-35", "--set", "satDrive=100"}, -35, {"tape", "tube"}},
        {{"--set", "satType=tube", "--set", "satThreshold=-6", "--set", "satDrive=10"}, -6, {"tube"}},
    };
    for (const auto& c : cases) {
        const PlotData data = plot("VIREL", c.sets);
        // The tape curve must also be absent where tube was chosen, which the loop over c.curves
        // would not notice.
        EXPECT_EQ(data.series.count("transfer/tape: positive half-wave"), c.curves.size() == 2 ? 1u : 0u);
        for (const std::string& curve : c.curves)
            for (const char* half : {"positive", "negative"}) {
                const std::string name = "transfer/" + curve + ": " + half + " half-wave";
                // Tube bends the positive half-wave and leaves the negative one straight, so the
                // latter has to follow y = x over its whole length, above the threshold too.
                const bool bent = curve == "tape" || std::string(half) == "positive";
                const std::vector<Point>& points = data.points(name);
                ASSERT_GT(points.size(), 100u) << name;
                for (const Point& p : points) {
                    // The 0.01 dB margin leaves out points that lie on the threshold itself, where
                    // rounding decides which side they belong to.
                    if (p.x < c.threshold - 0.01 || !bent) {
                        EXPECT_NEAR(p.y, p.x, 0.001) << name << " at " << p.x << " dBFS";
                    }
                    if (p.x > c.threshold && bent) {
                        // The small slack lets a point just above the threshold equal its input;
                        // the check after it has none, so even full-scale input must come out
                        // below 0 dBFS.
                        EXPECT_LE(p.y, p.x + 1e-6) << name << " at " << p.x << " dBFS";
                        EXPECT_LT(p.y, 0.0) << name << " at " << p.x << " dBFS";
                    }
                }
                if (bent) {
                    EXPECT_LT(points.back().y, -0.3) << name << ": a full-scale input comes out lower";
                }
            }
        EXPECT_EQ(data.value("transfer/threshold (dBFS)"), c.threshold);
    }
}

TEST_F(FxrackPlot, ABlockFileSetsTheFigureAndItsCurve)
{
    // "Sat 1.1", slot 0 in use: threshold -10 dB, tube curve.
    std::string block(208 + 12 * 44, '\0');
    // Copies eight bytes: the seven characters and the terminating zero.
    std::memcpy(&block[0], "Sat 1.1", 8);
    block[32] = 1;
    // The first number is the threshold in tenths of a dB: -100 is read back below as -10.
    const int16_t record[6] = {-100, 500, 0, 2, 1, 0};
    // Six 16-bit values make the 12 bytes of one record, and slot 0 is the first of the 44 records
    // that start at byte 208.
    std::memcpy(&block[208], record, sizeof record);
    std::ofstream(dir.file("tube.blk"), std::ios::binary) << block;
    // No --set is given, so the threshold and the choice of curve can come from the block alone.
    const PlotData data = plot("VIREL", {"--params", dir.file("tube.blk")});
    EXPECT_EQ(data.value("transfer/threshold (dBFS)"), -10);
    EXPECT_EQ(data.series.count("transfer/tape: positive half-wave"), 0u);
    EXPECT_EQ(data.series.count("transfer/tube: positive half-wave"), 1u);
}

TEST_F(FxrackPlot, TremoloAtFullDepthWithTheSquareShapeReachesSilence)
{
    // Tremolo: both channels alike; autopan: the right channel opposite.
    for (const char* mode : {"tremolo", "autopan"}) {
        const PlotData data = plot("LUMBARON", {"--set", "modFunction=square", "--set", "modDepth=100", "--set",
                                                "modSpeed=4", "--set", std::string("modMode=") + mode});
        const std::vector<Point>& left = data.points("gain/left gain");
        const std::vector<Point>& right = data.points("gain/right gain");
        // Fatal, because the loop below indexes both channels with the left one's size, and
        // because lowest() dereferences min_element and so needs points in each.
        ASSERT_EQ(left.size(), right.size());
        ASSERT_GT(left.size(), 1000u);
        // A modSpeed of 4 per second makes a period of 250 ms, and the figure ends after two of
        // them.
        EXPECT_NEAR(left.back().x, 500, 0.1) << "two periods of 250 ms";
        auto lowest = [](const std::vector<Point>& g) {
            return std::min_element(g.begin(), g.end(), [](Point a, Point b) { return a.y < b.y; })->y;
        };
        EXPECT_EQ(lowest(left), 0.0) << mode;
        EXPECT_EQ(lowest(right), 0.0) << mode;
        // In autopan the two gains add up to 1 at every point: where the left is 0 the right is 1.
        for (size_t i = 0; i < left.size(); ++i)
            EXPECT_NEAR(left[i].y, std::string(mode) == "tremolo" ? right[i].y : 1 - right[i].y, 1e-6)
                << mode << " at " << left[i].x << " ms";
        EXPECT_NEAR(data.value("gain/left gain maximum"), 1.0, 1e-6);
    }
}

// |H| in dB at `hz` of the feedback filter as it is designed: the fixed
// 1000 Hz prototype moved to the cutoff.
double designMagnitudeDb(bool lowpass, double cutoff, double hz, double rate)
{
    const double pi = 3.14159265359;
    // The leading denominator coefficient is 1 and is left out. At 0 Hz numerator and denominator
    // both sum to about 0.018416, so the prototype passes low frequencies at 0 dB.
    const double B0 = 0.004603998, B1 = 0.009207997, B2 = 0.004603998, A1 = -1.799096409, A2 = 0.817512403;
    // Angles per sample of the prototype's 1000 Hz and of the wanted cutoff. The coefficients
    // above stay the same at any rate while theta does not, so the level at the cutoff shifts
    // slightly with the rate; the test therefore compares with this function and not with a fixed
    // figure.
    const double theta = 2000 * pi / rate, omega = 2 * cutoff * pi / rate;
    // Coefficient of the all-pass substitution that carries theta to omega. For a lowpass at 1000
    // Hz the two are equal, `a` is 0 and the prototype comes out unchanged. The highpass form also
    // mirrors the frequency axis, hence the sign on the odd coefficients b1 and a1.
    const double a = lowpass ? std::sin((theta - omega) * 0.5) / std::sin((omega + theta) * 0.5)
                             : -std::cos((omega + theta) * 0.5) / std::cos((theta - omega) * 0.5);
    // Constant term of the new denominator; dividing the rest by it brings the leading coefficient
    // back to 1, as the last line assumes.
    const double dn = (a * A2 - A1) * a + 1;
    const double sign = lowpass ? 1 : -1;
    const double b0 = ((a * B2 - B1) * a + B0) / dn, b1 = sign * ((a * B1 - 2 * B0 - 2 * B2) * a + B1) / dn;
    const double b2 = ((a * B0 - B1) * a + B2) / dn, a1 = sign * ((a * A1 - 2 - 2 * A2) * a + A1) / dn;
    const double a2 = ((a - A1) * a + A2) / dn;
    // z1 is a delay of one sample at `hz`, a point on the unit circle, and z2 a delay of two.
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * hz / rate), z2 = z1 * z1;
    return 20 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
}

TEST_F(FxrackPlot, FirstEchoLandsAtTheDelayAndTheFilterMatchesItsDesign)
{
    // The echo frame is the delay times the rate: 250 ms at 48000 is 12000 frames, and 1 ms at
    // 44100 is 44.1, cut to 44.
    const struct {
        std::vector<std::string> options;
        double rate;
        double firstEcho;     // frames
        int eqType;           // 0 none, 1 lowpass, 2 highpass
        double cutoff;
    } cases[] = {
        {{}, 44100, 22050, 0, 0},
        // 10 ms is 440 frames at 44100: the delay time is taken in single precision.
        {{"--set", "delayTime=10", "--set", "eqType=lowpass", "--set", "eqFreq=300"}, 44100, 440, 1, 300},
        {{"--set", "delayTime=250", "--set", "eqType=highpass", "--set", "eqFreq=5000", "--set", "feedback=80",
          "--rate", "48000"},
         48000, 12000, 2, 5000},
        {{"--set", "delayTime=1", "--set", "eqType=lowpass", "--set", "eqFreq=40", "--set", "gateThreshold=-40"},
         44100, 44, 1, 40},
    };
    for (const auto& c : cases) {
        const PlotData data = plot("TALVEN", c.options);
        EXPECT_EQ(data.value("impulse/first echo (frames)"), c.firstEcho) << c.cutoff;
        const std::vector<Point>& response = data.points("impulse/impulse response");
        ASSERT_FALSE(response.empty());
        EXPECT_EQ(response.front().x, 0.0) << "the dry impulse";
        if (c.eqType == 0) {
            // Without the filter each repeat is one frame, one delay after
            // the one before and 25 % of it.
            ASSERT_GE(response.size(), 3u);
            // Points 1 and 2 are taken as the first two repeats, which relies on the silent frames
            // between them not being listed.
            EXPECT_NEAR(response[2].x, 2 * response[1].x, 1e-9);
            // 25 % is about -12.04 dB. The repeats are compared with each other, not with the dry
            // impulse.
            EXPECT_NEAR(response[2].y - response[1].y, 20 * std::log10(0.25), 0.01);
            continue;
        }
        const double measured = data.value("filter/magnitude at the cutoff (dB)");
        EXPECT_NEAR(measured, designMagnitudeDb(c.eqType == 1, c.cutoff, c.cutoff, c.rate), 0.05) << c.cutoff;
        for (const Point& p : data.points("filter/magnitude"))
            if (p.x > 20 && p.x < 16000) {
                const double design = designMagnitudeDb(c.eqType == 1, c.cutoff, p.x, c.rate);
                // Deep in the stopband a tiny absolute error becomes many dB, so points designed
                // at -40 dB or lower are not compared.
                if (design > -40) {
                    EXPECT_NEAR(p.y, design, 0.1) << c.cutoff << " Hz filter at " << p.x << " Hz";
                }
            }
    }
}

TEST_F(FxrackPlot, GateOpensOnTheBurstAndClosesAfterIt)
{
    const PlotData data =
        plot("TALVEN", {"--set", "gateThreshold=-30", "--set", "gateAttack=20", "--set", "gateRelease=100"});
    const std::vector<Point>& gain = data.points("gate/gate gain");
    ASSERT_GT(gain.size(), 100u);
    EXPECT_EQ(gain.front().y, 0.0) << "closed before the burst";
    EXPECT_EQ(gain.back().y, 0.0) << "closed again after it";
    // Full gain 1.5 attack times into the burst, silence 1.5 release times after it ends.
    EXPECT_NEAR(data.value("gate/fully open after (ms)"), 30, 0.1);
    // The tolerance is 1024 frames, about 23.2 ms, plus 0.1: closing anywhere from about 126.7 to
    // 173.3 ms passes.
    EXPECT_NEAR(data.value("gate/closed after (ms)"), 150, 1024 * 1000.0 / 44100 + 0.1);
}

TEST_F(FxrackPlot, RingModulatorSidebandsSitAtTheToneAroundTheCarrier)
{
    const struct {
        const char* carrier;
        const char* depth;
        bool toneRemains;  // below 100 % the tone itself passes at 1 - depth
    } cases[] = {{"300", "60", true}, {"2500", "100", false}};
    for (const auto& c : cases) {
        const PlotData data = plot("PELKO", {"--set", std::string("ringFreq=") + c.carrier, "--set",
                                             std::string("ringDepth=") + c.depth, "--size", "800x600"});
        const double tone = data.value("spectrum/input frequency (Hz)"), carrier = std::stod(c.carrier);
        std::vector<Point> peaks = data.points("spectrum/peaks");
        ASSERT_GE(peaks.size(), 2u);
        // Multiplying two sines gives their difference and their sum. The carrier may lie above
        // the tone, so the difference is taken without its sign.
        std::vector<double> expected = {std::fabs(tone - carrier), tone + carrier};
        if (c.toneRemains)
            expected.push_back(tone);
        // The peaks are expected loudest first, which is not the order of frequency. The
        // frequencies are copied and both lists sorted to pair them up, while `peaks` keeps its
        // order for the level checks below.
        std::vector<double> found;
        for (size_t i = 0; i < expected.size(); ++i)
            found.push_back(peaks[i].x);
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 0.5) << "carrier " << c.carrier;
        // Each sideband carries half the depth of the tone at -6 dBFS.
        const double sideband = 20 * std::log10(0.5 * std::stod(c.depth) / 100 / 2);
        // At 60 % depth the remaining tone has 0.4 of its level, about -14 dBFS, and the sidebands
        // lie at about -16.5, so the tone is peak 0 and a sideband peak 1. At 100 % the tone is
        // gone and peak 0 is a sideband at about -12 dBFS.
        EXPECT_NEAR(peaks[c.toneRemains ? 1 : 0].y, sideband, 0.1);
        if (peaks.size() > expected.size()) {
            EXPECT_LT(peaks[expected.size()].y, sideband - 60) << "nothing else of weight";
        }
    }
}

TEST_F(FxrackPlot, BadCallsFailWithOneLineAndLeaveTheFilesAlone)
{
    // Known contents in both places, so that any write by a failing call shows.
    std::ofstream(png, std::ios::binary) << "old picture";
    std::ofstream(csv, std::ios::binary) << "old data";
    const std::string ring = pluginPath("PELKO");
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"plot", ring}, "plot needs PLUGIN.dll OUT.png"},
        {{"plot", ring, png, "--size", "100x100"}, "--size 100x100: expected WIDTHxHEIGHT"},
        {{"plot", ring, png, "--size", "wide"}, "--size wide"},
        {{"plot", ring, png, "--rate", "1000"}, "--rate 1000: expected a whole number from 8000 to 192000"},
        {{"plot", ring, png, "--rate"}, "--rate: needs a value"},
        {{"plot", ring, png, "--set", "warp=9"}, "--set warp=9: unknown parameter"},
        {{"plot", ring, png, "--set", "ringFreq=9000"}, "out of range 0 to 5000 Hz"},
        {{"plot", ring, png, "--params", dir.file("none.blk")}, "none.blk: no such file"},
        {{"plot", ring, png, "--zoom", "2"}, "--zoom: unknown option"},
        {{"plot", ring, png, "--data", png}, "is also the output file"},
        {{"plot", ring, dir.file("p.blk"), "--params", dir.file("p.blk")}, "does not write over what it reads"},
        {{"plot", pluginDir + "/test/TESTFX.dll", png}, "no plot for the effect \"Test Effect\""},
        {{"plot", "kernel32.dll", png}, "not a plug-in"},
        {{"plot", ring, dir.file("no-such-folder\\x.png"), "--data", csv}, "x.png: cannot"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Gives each case a --data file to endanger, unless it names one or has no output path.
        // Inserting at index 3, right after that path, keeps a trailing option such as "--rate"
        // last and so still without a value.
        if (std::find(args.begin(), args.end(), "--data") == args.end() && args.size() > 2)
            args.insert(args.begin() + 3, {"--data", csv});
        std::string output;
        EXPECT_EQ(runFxrack(args, &output), 2) << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(fileText(png), "old picture") << c.mentions;
        // The last case matters most here: its --data path is good and its picture path is not, so
        // the data must not be replaced when the picture cannot be written.
        EXPECT_EQ(fileText(csv), "old data") << c.mentions;
    }
}

}  // namespace
