// What one effect supplies for its setup window: the library's window data
// and the handlers the shared window procedure hands messages to. Every
// effect defines all of them, empty where it has nothing to do.
#pragma once

#include <windows.h>

inline constexpr int maxLibraryBitmaps = 5;

// When "OrlToggleAccel" goes out relative to showing and to storing the
// position on close.
enum class AccelNotice {
    beforeShowing,  // open: built, notify, show; close: store, notify, destroy
    afterShowing,   // open: show, notify; close: notify, store, destroy
};

struct SetupWindowLook {
    const char* trackTitle;   // followed by the track number from 1
    const char* outputTitle;  // followed by the output number from 1
    int width;                // outer size
    int height;
    int clientWidth;          // the outer size grows where the system's frame would
    int clientHeight;         // leave a smaller client area than this (0: no minimum)
    bool paintsLogo;          // bitmap 0 at (logoX, logoY) before effectPaint
    int logoX;
    int logoY;
    bool usesCommonControls;  // initialised before every window is built
    AccelNotice accelNotice;
    bool takesVerticalScroll; // WM_VSCROLL to effectScroll, else default handling
    bool takesTimerAndMouse;  // WM_TIMER, WM_MOUSEMOVE, WM_LBUTTONUP to the effect
    // RT_BITMAP resources made into bitmaps by FXInit, "ModuleBit" first (the
    // one FXChangePalette remakes); unused entries null.
    const char* bitmapNames[maxLibraryBitmaps];
};
extern const SetupWindowLook effectWindowLook;

// After the window is created and its DC prepared: the controls, filled from
// the slot's parameters.
void effectBuildWindow(HWND window, int slot);
// After the window is shown and the host told.
void effectWindowShown(HWND window, int slot);
// After the window of the slot has been destroyed.
void effectWindowClosed(int slot);

// Inside WM_PAINT, after the logo.
void effectPaint(HWND window, HDC paintDc, int slot);
// WM_COMMAND other than the Close button.
void effectCommand(HWND window, int id, int code, HWND control);
// WM_HSCROLL, and WM_VSCROLL where the look takes it.
void effectScroll(HWND window, UINT message, int code, HWND control);
// WM_LBUTTONDOWN in client coordinates; false lets the framework drag the window.
bool effectLeftButtonDown(HWND window, int x, int y);
void effectMouseMove(HWND window, int x, int y, WPARAM keys);
void effectLeftButtonUp(HWND window, int x, int y);
void effectTimer(HWND window, UINT_PTR id);
