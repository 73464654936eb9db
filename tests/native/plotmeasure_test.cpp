// fxrack plot's measurement without a plug-in: passes through a stand-in
// whose answer is known, and the axis ticks and CSV the figures rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plotmeasure.h"

namespace {

using namespace measure;

// Makes a setting from names and typed values. The stored value is just the typed one truncated,
// without a field's factor or offset, so a delayTime of 6.8 is stored as 6; cases built with this
// should not depend on stored units.
measure::Setting settingOf(std::vector<std::pair<const char*, double>> values)
{
    measure::Setting setting;
    for (const auto& v : values) {
        SettingValue value;
        value.name = v.first;
        value.typed = v.second;
        value.stored = static_cast<int>(v.second);
        value.text = std::to_string(v.second);
        setting.values.push_back(value);
    }
    return setting;
}

// A pass through `process`, in buffers of 1000 frames as a host would.
RunPass standIn(std::function<void(uint32_t frame, int32_t* left, int32_t* right)> process)
{
    // The pass keeps its own copy of process, ignores the list of strings and always succeeds, so
    // the error string is left untouched.
    return [process](const std::vector<std::string>&, uint32_t frames, const FillFrames& fill, const TakeFrames& take,
                     std::string*) {
        // Room for 1000 frames of two interleaved samples, left first.
        std::vector<int32_t> buffer(2000);
        for (uint32_t done = 0; done < frames; done += 1000) {
            // The last buffer may be shorter: 2500 frames run as 1000, 1000 and 500. The frame
            // number passed to process counts on across buffers, so an oscillator or delay line
            // built on it sees no seam.
            const uint32_t count = std::min(1000u, frames - done);
            fill(done, count, buffer.data());
            for (uint32_t i = 0; i < count; ++i)
                process(done + i, &buffer[2 * i], &buffer[2 * i + 1]);
            take(done, count, buffer.data());
        }
        return true;
    };
}

// Returns null for an unknown id, which callers check before use. The pointer refers into the
// figure's own panels and holds only while those are not changed.
const Panel* panelOf(const Figure& figure, const std::string& id)
{
    for (const Panel& p : figure.panels)
        if (p.id == id)
            return &p;
    return nullptr;
}

TEST(PlotMeasure, SidebandsOfAStandInRingModulatorAreFoundWhereTheyAre)
{
    const double rate = 48000, carrier = 437;
    // Multiplying a tone by a sine leaves no tone, only its sum and difference with the carrier,
    // each at half the amplitude. The gain comes from the frame number alone, so every pass starts
    // at the same phase.
    const RunPass ring = standIn([&](uint32_t n, int32_t* left, int32_t* right) {
        const double gain = std::sin(2 * 3.141592653589793 * carrier * n / rate);
        *left = static_cast<int32_t>(*left * gain);
        *right = static_cast<int32_t>(*right * gain);
    });
    MeasureContext context;
    context.sampleRate = uint32_t(rate);
    Figure figure;
    std::string why;
    ASSERT_TRUE(measureFigure(EffectKind::ringmod, settingOf({{"ringFreq", carrier}, {"ringDepth", 100}}), context,
                              ring, &figure, &why))
        << why;
    const Panel* spectrum = panelOf(figure, "spectrum");
    ASSERT_NE(spectrum, nullptr);
    // The peaks are expected as the panel's last series; the name check guards the reads that
    // follow if a series is ever added after them.
    const Series& peaks = spectrum->series.back();
    ASSERT_EQ(peaks.name, "peaks");
    ASSERT_GE(peaks.x.size(), 2u);
    const double tone = spectrum->values[0].second;
    // Both sidebands are equally strong, so either may be listed first; the smaller and larger
    // frequency are compared instead of fixed positions.
    EXPECT_NEAR(std::fmin(peaks.x[0], peaks.x[1]), tone - carrier, 0.2);
    EXPECT_NEAR(std::fmax(peaks.x[0], peaks.x[1]), tone + carrier, 0.2);
    // Half the tone's -6 dBFS each; nothing else near them in level.
    EXPECT_NEAR(peaks.y[0], 20 * std::log10(0.25), 0.05);
    EXPECT_NEAR(peaks.y[1], 20 * std::log10(0.25), 0.05);
    // A third peak is optional, but if one is listed it must lie below -80 dB, far under the two
    // sidebands at about -12 dB.
    if (peaks.x.size() > 2) {
        EXPECT_LT(peaks.y[2], -80);
    }
}

TEST(PlotMeasure, EchoAndFilterOfAStandInDelayLine)
{
    // One echo of half the input 300 frames later, through no filter.
    std::vector<int32_t> line(300);
    const RunPass delay = standIn([&](uint32_t n, int32_t* left, int32_t* right) {
        // The line outlives a single pass, and a measurement may run more than one, so frame 0
        // clears what the previous pass left in it.
        if (n == 0)
            std::fill(line.begin(), line.end(), 0);
        // Slot n % 300 still holds the input of 300 frames ago, so it has to be read before the
        // current sample replaces it.
        const int32_t echo = line[n % 300];
        line[n % 300] = *left;
        *left = *right = *left + echo / 2;
    });
    MeasureContext context;
    Figure figure;
    std::string why;
    // The delay is given in milliseconds: 300 frames at 44100 Hz are about 6.803 ms. The context
    // keeps its default sample rate here.
    ASSERT_TRUE(measureFigure(EffectKind::delay, settingOf({{"delayTime", 300 * 1000.0 / 44100}, {"eqType", 0}}),
                              context, delay, &figure, &why))
        << why;
    const Panel* impulse = panelOf(figure, "impulse");
    ASSERT_NE(impulse, nullptr);
    ASSERT_FALSE(impulse->values.empty());
    EXPECT_EQ(impulse->values[0].second, 300);
    // From the echo on, the stand-in's magnitude is flat at -6 dB.
    const Panel* filter = panelOf(figure, "filter");
    ASSERT_NE(filter, nullptr);
    // Only the echo may be in this curve. With the direct sound included, the magnitude would
    // swing between 0.5 and 1.5 instead of staying at one half.
    for (double level : filter->series[0].y)
        EXPECT_NEAR(level, 20 * std::log10(0.5), 1e-3);
}

// The filter panel states a magnitude only for a cutoff inside its band;
// from half the rate on it says where the delay holds the cutoff instead.
TEST(PlotMeasure, CutoffOutsideTheFiguresBandIsNamedWithoutAMagnitude)
{
    // Half of 11025 is 5512.5, so 5513 is already held, at 5512, while 3950 at a rate of 8000 is
    // under the limit of 4000 and merely off the plot. In the last note the literal is split after
    // \x92 because the digit 6 would otherwise be read as part of the hex escape.
    struct Case {
        uint32_t rate;
        int eqType, eqFreq;
        const char* note;
    } cases[] = {
        {8000, 2, 20000, "cutoff 20000 Hz is at or above half the rate: held at 3999 Hz"},
        {11025, 1, 5513, "cutoff 5513 Hz is at or above half the rate: held at 5512 Hz"},
        {8000, 1, 3950, "cutoff 3950 Hz, outside the figure's band"},
        {96000, 2, 30000, "cutoff 30000 Hz, outside the figure's band"},
        {44100, 1, 5, "cutoff 5 Hz, outside the figure's band"},
        {44100, 1, 0, "cutoff 0 Hz is at or below 0 Hz: held at 1 Hz"},
        {8000, 1, 3000, "\xe2\x88\x92" "6.02 dB at 3000 Hz"},
    };
    // Halving every sample gives -6.02 dB at all frequencies, so the one magnitude stated is known
    // without modelling a filter.
    const RunPass halfLevel = standIn([](uint32_t, int32_t* left, int32_t* right) {
        *left /= 2;
        *right /= 2;
    });
    for (const auto& c : cases) {
        MeasureContext context;
        context.sampleRate = c.rate;
        Figure figure;
        std::string why;
        ASSERT_TRUE(measureFigure(EffectKind::delay,
                                  settingOf({{"delayTime", 0}, {"eqType", c.eqType}, {"eqFreq", c.eqFreq}}), context,
                                  halfLevel, &figure, &why))
            << why;
        const Panel* filter = panelOf(figure, "filter");
        ASSERT_NE(filter, nullptr);
        EXPECT_NE(std::find(filter->notes.begin(), filter->notes.end(), c.note), filter->notes.end()) << c.note;
        // The band is read from the panel's own axis, so the expected count of values, one inside
        // and none outside, follows the figure if its limits move.
        const bool inBand = c.eqFreq >= filter->x.lowest && c.eqFreq <= filter->x.highest;
        EXPECT_EQ(filter->values.size(), inBand ? 1u : 0u) << c.note;
        for (const Mark& m : filter->marks)
            EXPECT_TRUE(!m.vertical || (m.at >= filter->x.lowest && m.at <= filter->x.highest)) << c.note;
    }
}

TEST(PlotFigure, TicksAreRoundAndTheCsvQuotesWhatNeedsIt)
{
    // The 6 passed to axisTicks is a guide, not a limit: -60 to 0 gives seven ticks. A log axis
    // over many decades marks only powers of ten, a shorter one adds the 2 and 5 steps, and an
    // axis without extent has none.
    const struct {
        Axis axis;
        std::vector<double> ticks;
    } cases[] = {
        {{"", -60, 0}, {-60, -50, -40, -30, -20, -10, 0}},
        {{"", 0, 2500}, {0, 500, 1000, 1500, 2000, 2500}},
        {{"", 0, 1.05}, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {{"", 10, 20000, Scale::log}, {10, 100, 1000, 10000}},
        {{"", 20, 2000, Scale::log}, {20, 50, 100, 200, 500, 1000, 2000}},
        {{"", 5, 5}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> ticks = axisTicks(c.axis, 6);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.axis.lowest << " to " << c.axis.highest;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
    }
    // The text is rounded to suit the step, which removes floating-point residue, and a tiny
    // negative value must not come out as "-0".
    EXPECT_EQ(tickText(0.6000000001, 0.2), "0.6");
    EXPECT_EQ(tickText(-1e-12, 10), "0");

    Figure figure;
    Panel panel;
    panel.id = "p";
    Series s;
    s.name = "say \"a, b\" at \xe2\x88\x92" "6 dB";  // the picture's minus sign
    s.x = {1};
    s.y = {-2.5};
    panel.series = {s};
    // A vertical mark fills only the x column of the CSV and a horizontal one only y; a named
    // value goes under x.
    panel.marks = {{true, 3, "at 3"}, {false, -1, "level"}};
    panel.values = {{"count", 7}};
    figure.panels = {panel};
    EXPECT_EQ(figureCsv(figure),
              "panel,series,x,y\np,\"say \"\"a, b\"\" at -6 dB\",1,-2.5\np,mark: at 3,3,\np,mark: level,,-1\np,value: count,7,\n");
}

// Curves the picture shows as one are named in a note: within less than a
// pixel of each other over their whole length, whatever their order.
TEST(PlotFigure, CurvesOnEachOtherAreNoted)
{
    auto curve = [](const char* name, std::vector<double> y, bool legend = true) {
        Series s;
        s.name = name;
        s.x = {1, 2, 3};
        s.y = std::move(y);
        s.legend = legend;
        return s;
    };
    Figure figure;
    Panel panel;
    panel.y = {"", 0, 10};
    // On an axis of 10, offsets of 0.01 and 0.02 are too small to see, while "apart" differs by 1
    // at its last point alone and that is enough. "unlisted" equals "a" but is not in the legend,
    // so it gets no note, and both matches are named against "a", not against each other.
    panel.series = {curve("a", {0, 1, 2}), curve("apart", {0, 1, 3}), curve("on a", {0, 1.01, 2}),
                    curve("unlisted", {0, 1, 2}, false), curve("also on a", {0.02, 1, 2})};
    figure.panels = {panel};
    noteCurvesOnEachOther(&figure);
    EXPECT_EQ(figure.panels[0].notes, (std::vector<std::string>{"on a lies on a", "also on a lies on a"}));
}

}  // namespace
