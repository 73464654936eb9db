// Numeric parameters in a setup window: a trackbar whose position is the
// stored value and an edit field that shows it in a unit for people, plus the
// bypass check box. The effect windows describe theirs in FieldRow tables.
#pragma once

#include <windows.h>

#include <cstdint>

#include "numfield_text.h"

inline constexpr int bypassBoxId = 1018;

struct FieldRow {
    int16_t* values;     // the parameter's per-slot array
    NumberField number;
    int trackbarId;
    int editId;
    int textLimit;       // EM_LIMITTEXT
    int readSize;        // WM_GETTEXT buffer, NUL included
    bool ticks;          // a tick every tenth of the range (TBS_AUTOTICKS)
};

// When the window opens: the trackbar's range, position and ticks, the
// field's text limit and text.
void fieldSetUp(HWND window, const FieldRow& row, int slot);
void fieldFill(HWND window, const FieldRow& row, int slot);

// EN_KILLFOCUS: reads and converts the text, stores it held to the range,
// shows what was stored and moves the trackbar there. The caller sends the
// notifications, after whatever else the edit changes.
void fieldCommitValue(HWND window, const FieldRow& row, int slot);
// The same, then "OrlSetEDLModify" and "OrlReCueMT".
void fieldCommit(HWND window, const FieldRow& row, int slot);
// The row whose edit field has this identifier, or null.
const FieldRow* fieldWithEdit(const FieldRow* rows, int count, int editId);

void trackbarSetUp(HWND trackbar, int minimum, int maximum, int position, bool ticks);
int16_t trackbarRead(HWND window, int trackbarId);

// Checked when the stored value is non-zero.
void bypassSetUp(HWND window, int16_t bypass);
// Any WM_COMMAND from the box: stores 1 checked or 0 clear, then the two
// notifications.
void bypassCommit(HWND window, int16_t* bypass);
