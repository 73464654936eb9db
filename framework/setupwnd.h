// The setup window machinery every library shares: the two window classes,
// the hidden palette window whose DC the palette and the bitmaps
// (windowresources.h) are made for, and the one setup window that may be
// open. Its state lives here, library-global; a handle whose creation failed
// stays null and its uses are skipped.
#pragma once

#include <windows.h>

#include <cstdint>

#include "effectwindow.h"

extern HWND paletteWindow;      // hidden, never shown; FXInit to FXShutDown
extern HDC paletteDc;           // its DC, the reference for the palette and the bitmaps

extern HWND setupWindow;        // the open setup window, or null
extern HDC setupDc;             // its DC while open, or null
extern int setupSlot;           // the slot whose window is open or was opened last
extern uint32_t setupTrack;     // FXHostInfo::track when it opened

// Hands a press at the client point to the system's move loop, as if the
// caption had been pressed. Returns when the button is released.
void setupStartDrag(HWND window, int x, int y);

LRESULT CALLBACK setupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
