// The window side of the saturation panel that its face and its meter share:
// the five bitmaps and copying from them, and the meter's part in painting
// and closing.
#pragma once

#include <windows.h>

// Indices into libraryBitmaps, in the order of the look's bitmap names.
enum PanelBitmap { faceBitmap, thumbBitmap, lampOffBitmap, lampOnBitmap, meterLitBitmap };

// Copies a rectangle of one of the bitmaps to the DC; nothing when either is
// missing.
void panelCopy(HDC dc, int x, int y, int width, int height, PanelBitmap bitmap, int sourceX, int sourceY);

// The meter area dark, and the slot's columns showing nothing.
void meterBlank(HDC dc, int slot);
// WM_TIMER: the meter tick and the peak-hold tick; other identifiers are not
// the meter's.
void meterTimer(UINT_PTR id);
// The panel of the slot has gone while the host processes: its ticks went
// with the window, and its held peaks are forgotten.
void meterPanelClosed(int slot);
