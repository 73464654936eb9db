// A figure of measured curves as data: panels with axes, series and marks.
// The measurement fills it, a canvas draws it (fxrack plot's picture, the
// page's), and the CSV export writes the same numbers, so what a picture
// shows can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace measure {

enum class Scale { linear, log };

struct Axis {
    std::string label;  // with its unit: "input level (dBFS)"
    double lowest = 0, highest = 1;
    Scale scale = Scale::linear;
    bool kilo = false;  // ticks of 1000 and more written "1k", "2.5k"
};

enum class Style {
    line,   // joined points
    stems,  // a vertical line from the bottom of the panel to each point
    dots,   // one marker per point
};

struct Series {
    std::string name;  // in the legend and in the CSV
    std::vector<double> x, y;
    int colour = 0;    // index into seriesColours
    Style style = Style::line;
    bool dashed = false;
    bool legend = true;
};

enum class Corner { upperRight, lowerRight, lowerLeft };

// A labelled line across the panel at x (vertical) or y (horizontal).
struct Mark {
    bool vertical = true;
    double at = 0;
    std::string label;
};

struct Panel {
    std::string id;     // the CSV's name for the panel: "transfer", "spectrum"
    std::string title;
    Axis x, y;
    std::vector<Series> series;
    std::vector<Mark> marks;
    std::vector<std::string> notes;  // short lines written inside the panel
    Corner key = Corner::upperRight;  // where the legend and the notes go
    // Measured numbers the picture states, named with their unit.
    std::vector<std::pair<std::string, double>> values;
    // Place in the figure's grid of cells.
    int column = 0, row = 0, columnSpan = 1;
};

struct Figure {
    std::string title;     // plug-in and effect
    std::string subtitle;  // the setting
    std::string footnote;  // how it was measured
    int columns = 1, rows = 1;
    std::vector<Panel> panels;
};

// A note in each panel for the curves in its legend that lie on each other
// over their whole length (within a 400th of the axis, less than a pixel), which the
// picture shows as one: "tube positive lies on tape negative".
void noteCurvesOnEachOther(Figure* figure);

// Every series point, mark and value as rows of "panel,series,x,y": marks
// come as series "mark: LABEL" with the mark's place in x (vertical) or y,
// values as "value: NAME" with the number in x.
std::string figureCsv(const Figure& figure);

// The colours of the series, by index.
struct Colour {
    uint8_t red, green, blue;
};
inline constexpr Colour seriesColours[] = {
    {31, 119, 180}, {230, 120, 10}, {44, 150, 44}, {200, 30, 40}, {140, 90, 180}, {128, 128, 128},
};
inline constexpr int seriesColourCount = sizeof seriesColours / sizeof seriesColours[0];
// A series' colour; an index beyond the list takes its nearest end.
Colour seriesColour(int index);

// Tick places for an axis: round steps (1, 2 or 5 times a power of ten)
// on a linear axis, decades (with 2 and 5 between when few) on a log axis.
std::vector<double> axisTicks(const Axis& axis, int targetCount);
// A tick's text, with as many decimals as the step needs.
std::string tickText(double value, double step);
// A tick's label on its axis: "2.5k" on a kilo axis, negative numbers with
// a typographic minus.
std::string tickLabel(const Axis& axis, double value, double step);
// The ticks of an axis with their labels.
std::vector<std::pair<double, std::string>> labelledTicks(const Axis& axis, int targetCount);

}  // namespace measure
