// The window side of the saturation panel that its face and its meter share:
// the five bitmaps they copy from (windowresources.h), and the meter's part
// in painting and closing.
#pragma once

#include <windows.h>

#include "windowresources.h"

// Indices into libraryBitmaps, in the order of the look's bitmap names.
enum PanelBitmap { faceBitmap, thumbBitmap, lampOffBitmap, lampOnBitmap, meterLitBitmap };

// The meter area dark, and the slot's columns showing nothing.
void meterBlank(HDC dc, int slot);
// WM_TIMER for the panel's slot: the meter tick and the peak-hold tick; other
// identifiers are not the meter's.
void meterTimer(UINT_PTR id, int slot);
// The panel of the slot has gone while the host processes: its ticks went
// with the window, and its held peaks are forgotten.
void meterPanelClosed(int slot);
