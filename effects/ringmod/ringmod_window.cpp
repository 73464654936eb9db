// The ring modulator's setup window: titles, size and logo.
#include "effectwindow.h"

const SetupWindowLook effectWindowLook = {
    "Osma32 1.6 - Track ",
    "Osma32 1.6 - Output Track ",
    350, 233,                     // outer width, height
    0, 0,                         // client area at least
    true, 4, 173,                 // paints the logo at
    true,                         // common controls
    AccelNotice::beforeShowing,
    false,                        // WM_VSCROLL to the effect
    false,                        // WM_TIMER, WM_MOUSEMOVE, WM_LBUTTONUP to the effect
    {"ModuleBit"},
};

void effectBuildWindow(HWND, int) {}
void effectWindowShown(HWND, int) {}
void effectWindowClosed(int) {}
void effectPaint(HWND, HDC, int) {}
void effectCommand(HWND, int, int, HWND) {}
void effectScroll(HWND, UINT, int, HWND) {}
bool effectLeftButtonDown(HWND, int, int) { return false; }
void effectMouseMove(HWND, int, int, WPARAM) {}
void effectLeftButtonUp(HWND, int, int) {}
void effectTimer(HWND, UINT_PTR) {}
