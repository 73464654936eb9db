// A setup window's controls as data: one row per control, in creation order,
// with its class, text, styles, identifier and rectangle, and what it edits.
// The framework makes the controls, fills them from the slot's parameters and
// handles their notifications: field commits, trackbar and up-down reads,
// radio sets, the bypass box, and which controls are enabled.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "effectparams.h"

enum class ControlRole : uint8_t {
    plain,     // labels, frames, Close: made and left alone
    trackbar,  // position is the parameter's value (inverted: maximum + minimum - value)
    upDown,    // position is the parameter's value; its buddy field shows it
    field,     // number field (numfield.h)
    radio,     // one choice of a radio set: the buttons bound to the same parameter
    bypass,    // the bypass check box
};

struct ControlRow {
    const char* className;
    const char* text;
    DWORD style;                    // WS_CHILD | WS_VISIBLE are added
    DWORD exStyle = 0;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    ControlRole role = ControlRole::plain;
    const ParamRow* param = nullptr;  // the row of the effect's table it edits
    const char* choice = nullptr;   // radio: the name of the parameter's choice it stands for
    int textLimit = 0;              // field: EM_LIMITTEXT
    bool tickEveryTenth = false;    // trackbar: TBM_SETTICFREQ of maximum / 10
    bool inverted = false;          // trackbar: shows the top of the range at its start
    std::span<const int> ticks{};   // trackbar: explicit tick positions
    int buddy = 0;                  // up-down: the id of its field, in place of the automatic buddy
    const ParamRow* enabledBy = nullptr;  // enabled only while this parameter is not 0
};

// A window's rows in creation order, and a list of parameters in an order
// that matters; both know their length from the array they are made from.
using ControlTable = std::span<const ControlRow>;
using ParamList = std::span<const ParamRow* const>;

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
// The outer size of a captioned window whose client area is laid out in
// layout units, with a frame border of 3 and a caption of 22 pixels.
constexpr int layoutOuterWidth(double units) { return static_cast<int>(2 * 3 + units * 1.5); }
constexpr int layoutOuterHeight(double units) { return static_cast<int>(22 + units * 1.625 + 3); }

// Creates the rows in order, each with the control font (no redraw).
void setupCreateControls(HWND window, ControlTable rows);

// The parameter a row edits; null for a plain row.
const ParamRow* controlParam(const ControlRow& row);
// The first row of this role that edits `param`, or null.
const ControlRow* controlFor(ControlTable rows, ControlRole role, const ParamRow& param);

// After creation: trackbars, up-downs, fields, radio sets and the bypass box
// from the slot, and which controls are enabled.
void controlsSetUp(HWND window, ControlTable rows, int slot);
// Enables or disables the rows enabled by `param`, by its stored value.
void controlsApplyEnableRule(HWND window, ControlTable rows, const ParamRow& param, int slot);
// Shows the stored value of `param` in its field, trackbar and radio set.
void controlsShow(HWND window, ControlTable rows, const ParamRow& param, int slot);
// The parameter that WM_COMMAND from a row stores (a field's EN_KILLFOCUS, a
// radio click, the bypass box), or null when the row has no part in it.
const ParamRow* controlsCommandParam(ControlTable rows, int id, int code);
// Handles that WM_COMMAND: stores, then shows the value and applies the
// parameter's enable rule. Returns the parameter it stored, or null (the
// caller sends the notifications).
const ParamRow* controlsCommand(HWND window, ControlTable rows, int id, int code, int slot);
// The trackbar read: each listed parameter's trackbar or up-down stored in
// order (none listed: every trackbar in table order), then the listed fields
// refilled in order (none listed: table order), then the enable rules of the
// stored parameters applied.
void controlsReadTrackbars(HWND window, ControlTable rows, ParamList stores, ParamList refills, int slot);
