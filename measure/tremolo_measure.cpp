// The tremolo's figure: the level of each channel over two LFO periods.
#include "measure_parts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace measure {

// Feeds a constant peak24 signal through the pass it is handed, so that each output sample divided
// by peak24 is the gain itself, and plots both channels' gains against time with their extremes
// listed as values. The take callback thins the points it plots but checks every frame it gets for
// the extremes. The panel joins the figure only after the run has succeeded; if the run fails, the
// figure stays as it was and the result is false.
bool measureTremolo(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why)
{
    const double rate = context.sampleRate;
    const double speed = setting.typed("modSpeed");
    Panel panel;
    panel.id = "gain";
    double periodFrames = rate / speed;
    // Written as a negation so that NaN is caught along with zero and negative speeds. One second
    // then stands in for the period, which makes the run two seconds long.
    if (!(speed > 0)) {
        periodFrames = rate;
        panel.notes.push_back("no LFO speed above 0: the gain does not move");
    }
    const uint32_t frames = static_cast<uint32_t>(std::min(2 * periodFrames, 40e6));
    // Keeps about 4000 points a curve: at 44100 Hz and a speed of 2 the run is 44100 frames and
    // every 11th is plotted. The floor of 1 keeps the modulo below valid for runs shorter than
    // 4000 frames.
    const uint32_t step = std::max<uint32_t>(1, frames / 4000);
    const TimeUnit unit = timeUnitFor(frames, rate);

    Series left = series("left gain", 0), right = series("right gain", 1, Style::line, true);
    double lowest[2] = {1e9, 1e9}, highest[2] = {-1e9, -1e9};
    const TakeFrames take = [&](uint32_t first, uint32_t count, const int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            const double gains[2] = {out[2 * i] / double(peak24), out[2 * i + 1] / double(peak24)};
            for (int c = 0; c < 2; ++c) {
                lowest[c] = std::min(lowest[c], gains[c]);
                highest[c] = std::max(highest[c], gains[c]);
            }
            const uint32_t n = first + i;
            // The last frame is taken even off the step, so that the curves reach the end of the
            // axis.
            if (n % step == 0 || n + 1 == frames) {
                left.x.push_back(n * unit.perFrame);
                left.y.push_back(gains[0]);
                right.x.push_back(n * unit.perFrame);
                right.y.push_back(gains[1]);
            }
        }
    };
    if (!run({}, frames, constantFill(peak24), take, why))
        return false;

    panel.title = "Gain of each channel over two LFO periods";
    panel.x = {unit.label, 0, frames * unit.perFrame};
    panel.y = {"gain", 0, std::max(1.0, std::max(highest[0], highest[1])) * 1.05};
    panel.series = {left, right};
    if (speed > 0) {
        panel.marks.push_back({true, periodFrames * unit.perFrame,
                               "one period, " + format("%.4g", periodFrames * unit.perFrame) + " " + unit.symbol});
        panel.values.push_back({"period (ms)", periodFrames * 1000 / rate});
    }
    panel.values.push_back({"left gain minimum", lowest[0]});
    panel.values.push_back({"left gain maximum", highest[0]});
    panel.values.push_back({"right gain minimum", lowest[1]});
    panel.values.push_back({"right gain maximum", highest[1]});
    panel.notes.push_back("left " + format("%.3f", lowest[0]) + " to " + format("%.3f", highest[0]) + ", right " +
                          format("%.3f", lowest[1]) + " to " + format("%.3f", highest[1]));
    figure->panels.push_back(panel);
    return true;
}

}  // namespace measure
