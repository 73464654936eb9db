// A setup window's controls as data: one row per control, in creation order,
// with its kind, text, style, identifier and rectangle, and what it edits.
// Plain data: the Win32 window makes the system's controls from it
// (controlwindow.h), the LV2 UI draws its own.
#pragma once

#include <cstdint>
#include <span>

#include "effectparams.h"

enum class ControlKind : uint8_t {
    label,     // static text
    groupBox,  // a frame with its title
    button,    // a push button (Close)
    trackbar,  // position is the parameter's value (inverted: maximum + minimum - value)
    upDown,    // position is the parameter's value; its buddy field shows it
    field,     // number field (numfield_text.h)
    radio,     // one choice of a radio set: the buttons bound to the same parameter
    checkBox,  // the bypass check box
};

// What a row adds to its kind's own look and behaviour.
enum class ControlStyle : uint8_t {
    none = 0,
    tabStop = 1 << 0,     // Tab stops on it
    groupStart = 1 << 1,  // starts a group of its own (each radio button is one; the window keeps a set exclusive)
    alignRight = 1 << 2,  // label: text at its right edge
    vertical = 1 << 3,    // trackbar: top to bottom, ticks on both sides (else left to right, ticks above)
};
constexpr ControlStyle operator|(ControlStyle a, ControlStyle b)
{
    return static_cast<ControlStyle>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool hasStyle(ControlStyle style, ControlStyle flag)
{
    return (static_cast<uint8_t>(style) & static_cast<uint8_t>(flag)) != 0;
}

inline constexpr int bypassBoxId = 1018;
inline constexpr int closeButtonId = 1007;

struct ControlRow {
    ControlKind kind;
    const char* text;
    ControlStyle style = ControlStyle::none;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    const ParamRow* param = nullptr;  // the row of the effect's table it edits (not for labels, frames, buttons)
    const char* choice = nullptr;   // radio: the name of the parameter's choice it stands for
    int textLimit = 0;              // field: the most characters it takes
    bool tickEveryTenth = false;    // trackbar: a tick every tenth of its range
    bool inverted = false;          // trackbar: shows the top of the range at its start
    std::span<const int> ticks{};   // trackbar: explicit tick positions
    int buddy = 0;                  // up-down: the id of its field, in place of the control made before it
    const ParamRow* enabledBy = nullptr;  // enabled only while this parameter is not 0
};

// A window's rows in creation order, and a list of parameters in an order
// that matters; both know their length from the array they are made from.
using ControlTable = std::span<const ControlRow>;
using ParamList = std::span<const ParamRow* const>;

// The library's window controls (empty where the effect paints its window).
extern const ControlTable effectControls;

// Rectangles designed on a layout grid: x and width are 1.5 pixels a unit, y
// and height 1.625, each truncated toward zero.
struct LayoutRect {
    double x, y, width, height;
};
constexpr int layoutPixelsAcross(double units) { return static_cast<int>(units * 1.5); }
constexpr int layoutPixelsDown(double units) { return static_cast<int>(units * 1.625); }
// The row placed at a rectangle given in layout units.
constexpr ControlRow atLayout(ControlRow row, LayoutRect at)
{
    row.x = layoutPixelsAcross(at.x);
    row.y = layoutPixelsDown(at.y);
    row.width = layoutPixelsAcross(at.width);
    row.height = layoutPixelsDown(at.height);
    return row;
}
// The frame the system draws around a captioned window's client area.
inline constexpr int windowFrameBorder = 3;
inline constexpr int windowCaptionHeight = 22;
// The outer size of a captioned window whose client area is laid out in
// layout units.
constexpr int layoutOuterWidth(double units) { return static_cast<int>(2 * windowFrameBorder + units * 1.5); }
constexpr int layoutOuterHeight(double units)
{
    return static_cast<int>(windowCaptionHeight + units * 1.625 + windowFrameBorder);
}

// The parameter a row edits; null for labels, frames and buttons.
const ParamRow* controlParam(const ControlRow& row);
// The first row of this kind that edits `param`, or null.
const ControlRow* controlFor(ControlTable rows, ControlKind kind, const ParamRow& param);
// The trackbar or up-down of `param`, or null.
const ControlRow* positionControlFor(ControlTable rows, const ParamRow& param);
bool isPositionControl(const ControlRow& row);
// A trackbar's position for a stored value, and the value for a position.
int trackbarPosition(const ControlRow& row, const ParamRow& param, int value);
// The positions a trackbar shows a tick at: both ends, every tenth of the
// range where the row asks for it (the system's tick frequency of a tenth of
// the maximum, from the minimum), and the row's own; returns how many.
int trackbarTicks(const ControlRow& row, const ParamRow& param, int* ticks, int capacity);
// What the arrow keys and Page Up and Down move a trackbar by: the system's
// line size of 1 and page size of a fifth of the range.
inline constexpr int trackbarLineSize = 1;
int trackbarPageSize(const ParamRow& param);
// The stored value a radio button stands for.
int radioValue(const ControlRow& row, const ParamRow& param);
// The button of a radio set shown checked for a stored value: the one of that
// choice, else the last of the set ("any other value").
const ControlRow* radioChosen(ControlTable rows, const ParamRow& param, int value);
// The controls enabled by a parameter's value, where a row names it.
inline bool controlEnabledBy(int value) { return value != 0; }
