// Numeric parameters in a setup window: a trackbar whose position is the
// stored value and an edit field that shows it in a unit for people, plus the
// bypass check box. Which controls edit which parameter is the window's
// control table (controltable.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "controltable.h"
#include "effectparams.h"

void trackbarSetUp(HWND trackbar, int minimum, int maximum, int position, bool tickEveryTenth);
int16_t trackbarRead(HWND window, int trackbarId);

// The field's text from the stored value, by the parameter's display form.
void fieldFill(HWND window, int editId, const ParamRow& param, int slot);
// EN_KILLFOCUS: reads the field's whole text, converts it, stores it held to
// the range and shows what was stored. The caller moves the trackbar and
// sends the notifications, after whatever else the edit changes.
void fieldCommitValue(HWND window, int editId, const ParamRow& param, int slot);

// Checked when the stored value is non-zero.
void bypassSetUp(HWND window, int16_t bypass);
// Stores 1 checked or 0 clear.
void bypassStore(HWND window, int16_t* bypass);
