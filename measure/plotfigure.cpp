/*
 * Turns figure data into text and tick places: CSV rows, notes on curves that coincide, and axis
 * labels. Tick places are computed first, and the distance between the first two then decides how
 * many decimals a linear axis's labels carry. The note pass alters the figure in place and takes
 * its tolerance from each panel's y range, so series and axes must be complete before it runs; the
 * other functions only read their arguments and return new values. Tick labels get the typographic
 * minus, while CSV fields have it turned back to ASCII.
 */
#include "plotfigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace measure {

namespace {

// A CSV field: quoted when it holds a comma or a quote, its minus signs the
// ASCII ones its numbers have (the picture's labels take the typographic one).
std::string csvField(std::string text)
{
    for (size_t at; (at = text.find("\xe2\x88\x92")) != std::string::npos;)
        text.replace(at, 3, "-");
    // A line break also forces quotes, or one row would read as two. Quotes inside the field are
    // doubled below.
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

}  // namespace

std::string figureCsv(const Figure& figure)
{
    std::string csv = "panel,series,x,y\n";
    for (const Panel& panel : figure.panels) {
        const std::string id = csvField(panel.id) + ",";
        // The shorter of x and y sets the number of rows, so a series with uneven vectors is cut
        // rather than read past its end.
        for (const Series& s : panel.series)
            for (size_t i = 0; i < s.x.size() && i < s.y.size(); ++i)
                csv += id + csvField(s.name) + "," + number(s.x[i]) + "," + number(s.y[i]) + "\n";
        for (const Mark& m : panel.marks)
            csv += id + csvField("mark: " + m.label) + "," + (m.vertical ? number(m.at) + "," : "," + number(m.at)) +
                   "\n";
        for (const auto& v : panel.values)
            csv += id + csvField("value: " + v.first) + "," + number(v.second) + ",\n";
    }
    return csv;
}

namespace {

bool onEachOther(const Series& a, const Series& b, double tolerance)
{
    if (a.x.size() != b.x.size() || a.y.size() != b.y.size() || a.x.empty() || a.style != b.style)
        return false;
    // x must match exactly, y only within the tolerance. The negated comparison makes a NaN
    // difference count as apart.
    for (size_t i = 0; i < a.x.size() && i < a.y.size(); ++i)
        if (a.x[i] != b.x[i] || !(std::fabs(a.y[i] - b.y[i]) <= tolerance))
            return false;
    return true;
}

}  // namespace

void noteCurvesOnEachOther(Figure* figure)
{
    for (Panel& panel : figure->panels) {
        const double tolerance = std::fabs(panel.y.highest - panel.y.lowest) / 400;
        // A curve already noted is neither noted again nor used as a base: three coinciding curves
        // A, B, C give "B lies on A" and "C lies on A", not "C lies on B".
        std::vector<bool> noted(panel.series.size(), false);
        for (size_t i = 0; i < panel.series.size(); ++i) {
            const Series& under = panel.series[i];
            if (!under.legend || noted[i])
                continue;
            // Drawn later, each lies on what was drawn before it.
            for (size_t j = i + 1; j < panel.series.size(); ++j) {
                if (!panel.series[j].legend || noted[j] || !onEachOther(under, panel.series[j], tolerance))
                    continue;
                panel.notes.push_back(panel.series[j].name + " lies on " + under.name);
                noted[j] = true;
            }
        }
    }
}

std::vector<double> axisTicks(const Axis& axis, int targetCount)
{
    std::vector<double> ticks;
    const double lo = std::fmin(axis.lowest, axis.highest), hi = std::fmax(axis.lowest, axis.highest);
    // Limits may come in either order. If one is NaN, fmin and fmax both return the other, so hi >
    // lo fails here too.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || targetCount < 1)
        return ticks;
    if (axis.scale == Scale::log) {
        if (!(lo > 0))
            return ticks;
        const int first = static_cast<int>(std::floor(std::log10(lo))), last = static_cast<int>(std::ceil(std::log10(hi)));
        // From 100 to 10000 is two decades and gets the 2s and 5s; 20 to 20000 is widened to 10
        // ... 100000, four decades, and gets 100, 1000 and 10000 only.
        const bool fewDecades = last - first <= 3;
        for (int d = first; d <= last && d - first < 40; ++d)
            for (double m : {1.0, 2.0, 5.0}) {
                if (m != 1.0 && !fewDecades)
                    continue;
                const double v = m * std::pow(10.0, d);
                // The relative slack keeps an end tick that pow returns a hair outside the range.
                if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9))
                    ticks.push_back(v);
            }
        return ticks;
    }
    const double rough = (hi - lo) / targetCount;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // 0 to 2000 with a target of 5 gives rough 400 and power 100; 5 is the first factor to reach
    // it, so the step is 500.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    // Repeated adding leaves a tiny residue where zero should be, so values within a billionth of
    // a step become 0.
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

std::string tickText(double value, double step)
{
    int decimals = 0;
    // Counts decimals until the scaled step is whole: 0.25, 2.5, 25 gives two. Six is the limit.
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);  // no "-0"
    return s;
}

std::string tickLabel(const Axis& axis, double value, double step)
{
    // Log ticks from 1000 up are whole thousands, so a step of 1 serves; a linear step of 500
    // becomes 0.5 and gives "2.5k".
    if (axis.kilo && std::fabs(value) >= 1000)
        return tickText(value / 1000, axis.scale == Scale::log ? 1 : step / 1000) + "k";
    // A log axis has no constant step, so each value sets its own decimals: 0.05 gets two.
    std::string text = axis.scale == Scale::log ? tickText(value, value) : tickText(value, step);
    if (text[0] == '-')
        text.replace(0, 1, "\xe2\x88\x92");
    return text;
}

std::vector<std::pair<double, std::string>> labelledTicks(const Axis& axis, int targetCount)
{
    const std::vector<double> ticks = axisTicks(axis, targetCount);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    std::vector<std::pair<double, std::string>> labelled;
    for (double v : ticks)
        labelled.emplace_back(v, tickLabel(axis, v, step));
    return labelled;
}

Colour seriesColour(int index) { return seriesColours[std::clamp(index, 0, seriesColourCount - 1)]; }

}  // namespace measure
