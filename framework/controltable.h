// A setup window's controls as data: one row per control, in creation order,
// with its class, text, styles, identifier and rectangle, and what it edits.
// The framework makes the controls, fills them from the slot's parameters and
// handles their notifications: field commits, trackbar reads, radio sets and
// the bypass box.
#pragma once

#include <windows.h>

#include <cstdint>

#include "effectparams.h"

enum class ControlRole : uint8_t {
    plain,     // labels, frames, Close: made and left alone
    trackbar,  // position is the parameter's value (inverted: maximum + minimum - value)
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
    const char* param = nullptr;    // the row of the effect's table it edits, by name
    const char* choice = nullptr;   // radio: the name of the parameter's choice it stands for
    int textLimit = 0;              // field: EM_LIMITTEXT
    bool tickEveryTenth = false;    // trackbar: TBM_SETTICFREQ of maximum / 10
    bool inverted = false;          // trackbar: shows the top of the range at its start
    const int* ticks = nullptr;     // trackbar: explicit tick positions
    int tickCount = 0;
};

// Creates the rows in order, each with the control font (no redraw).
void setupCreateControls(HWND window, const ControlRow* rows, int count);

// The parameter a row edits, from the effect's table; null for a plain row.
const ParamRow* controlParam(const ControlRow& row);
// The first row of this role that edits `param`, or null.
const ControlRow* controlFor(const ControlRow* rows, int count, ControlRole role, const ParamRow& param);

// After creation: trackbars, fields, radio sets and the bypass box from the slot.
void controlsSetUp(HWND window, const ControlRow* rows, int count, int slot);
// Shows the stored value of `param` in its field, trackbar and radio set.
void controlsShow(HWND window, const ControlRow* rows, int count, const ParamRow& param, int slot);
// WM_COMMAND from a row: a field's EN_KILLFOCUS commit, a radio click, the
// bypass box. Returns the parameter it stored, or null when the row has no
// part in it (the caller sends the notifications).
const ParamRow* controlsCommand(HWND window, const ControlRow* rows, int count, int id, int code, int slot);
// The trackbar read: each named parameter's trackbar stored in order, then
// the named fields refilled in order.
void controlsReadTrackbars(HWND window, const ControlRow* rows, int count, const char* const* stores,
                           int storeCount, const char* const* refills, int refillCount, int slot);
