// What the setup windows draw with, made from the library's resources and the
// host's record: the palette, the bitmaps and the control font. Library-global,
// FXInit to FXShutDown; a handle whose creation failed stays null and its uses
// are skipped.
#pragma once

#include <windows.h>

#include "windowlook.h"

extern HINSTANCE moduleHandle;  // kept by DllMain; classes, windows and resources are its

extern HPALETTE palette;        // from FXHostInfo::logPalette
extern HBITMAP libraryBitmaps[maxLibraryBitmaps];  // in the order of the look's bitmap names
extern SIZE bitmapSizes[maxLibraryBitmaps];
extern HFONT controlFont;       // DEFAULT_GUI_FONT, for every standard control

// A new palette from the host's entries (none without them), replacing the
// former one, which is first deselected from the DCs it may be selected in.
void paletteMake(const LOGPALETTE* entries, HDC paletteDc, HDC windowDc);
void paletteRelease(HDC paletteDc, HDC windowDc);
// The stock palette back in the DC, so that ours can be deleted.
void paletteDeselect(HDC dc);
// Selects the palette into the DC as a foreground palette and realises it;
// 1 when at least one entry was mapped, else 0 (also without a palette).
int paletteRealise(HDC dc);

// A device-dependent bitmap for the DC from a named RT_BITMAP resource of
// this library, or null.
HBITMAP bitmapFromResource(HDC dc, const char* name);
// Bitmap `index` made anew from the named resource for the DC, with its size.
void bitmapMake(int index, HDC dc, const char* name);
void bitmapRelease(int index);
// Copies a rectangle of bitmap `index` to the DC; nothing when either is missing.
void bitmapCopy(HDC dc, int x, int y, int width, int height, int index, int sourceX, int sourceY);

void controlFontTake();
// The control font into a standard control, without redraw.
void setControlFont(HWND control);
