// The control table (controltable.h) as the system's controls in a setup
// window: the framework makes them, fills them from the slot's parameters and
// handles their notifications: field commits, trackbar and up-down reads,
// radio sets, the bypass box, and which controls are enabled.
#pragma once

#include <windows.h>

#include "controltable.h"

// The system's class, styles and extended styles of a row (WS_CHILD |
// WS_VISIBLE not included).
const char* controlClassName(const ControlRow& row);
DWORD controlWindowStyle(const ControlRow& row);
DWORD controlWindowExStyle(const ControlRow& row);

// Creates the rows in order, each with the control font (no redraw).
void setupCreateControls(HWND window, ControlTable rows);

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
