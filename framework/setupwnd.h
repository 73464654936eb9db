// The setup window machinery every library shares: the two window classes,
// the hidden palette window, the palette, the bitmaps made from the library's
// resources, and the one setup window that may be open. Its state lives here,
// library-global; a handle whose creation failed stays null and its uses are
// skipped.
#pragma once

#include <windows.h>

#include <cstdint>

#include "effectwindow.h"

extern HINSTANCE moduleHandle;  // kept by DllMain

extern HWND paletteWindow;      // hidden, never shown; FXInit to FXShutDown
extern HDC paletteDc;           // its DC, the reference for the palette and the bitmaps
extern HPALETTE palette;        // from FXHostInfo::logPalette
extern HBITMAP libraryBitmaps[maxLibraryBitmaps];  // in the order of effectWindowLook.bitmapNames
extern SIZE bitmapSizes[maxLibraryBitmaps];
extern HFONT controlFont;       // DEFAULT_GUI_FONT, for every standard control

extern HWND setupWindow;        // the open setup window, or null
extern HDC setupDc;             // its DC while open, or null
extern int setupSlot;           // the slot whose window is open or was opened last
extern uint32_t setupTrack;     // FXHostInfo::track when it opened

inline constexpr int closeButtonId = 1007;

// Selects the palette into the DC as a foreground palette and realises it;
// 1 when at least one entry was mapped, else 0 (also without a palette).
int paletteRealise(HDC dc);
// A device-dependent bitmap for the DC from a named RT_BITMAP resource of
// this library, or null.
HBITMAP bitmapFromResource(HDC dc, const char* name);
// Hands a press at the client point to the system's move loop, as if the
// caption had been pressed. Returns when the button is released.
void setupStartDrag(HWND window, int x, int y);

void setControlFont(HWND control);

LRESULT CALLBACK setupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
