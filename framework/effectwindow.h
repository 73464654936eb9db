// What one effect supplies for its setup window: the library's window data,
// its controls as a table, and the handlers it needs beyond what the table
// does. A handler left null does nothing.
#pragma once

#include <windows.h>

#include "controltable.h"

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

struct EffectWindowHooks {
    // The controls in creation order; made, set up and handled by the
    // framework (controltable.h).
    const ControlRow* controls = nullptr;
    int controlCount = 0;
    // A trackbar move reads the trackbars of these parameters, in this order,
    // then refills their fields in the refill order (null: table order).
    const char* const* scrollStores = nullptr;
    int scrollStoreCount = 0;
    const char* const* scrollRefills = nullptr;
    int scrollRefillCount = 0;

    // After the table's controls are made and filled from the slot.
    void (*build)(HWND window, int slot) = nullptr;
    // After the window is shown and the host told.
    void (*shown)(HWND window, int slot) = nullptr;
    // After the window of the slot has been destroyed.
    void (*closed)(int slot) = nullptr;
    // Inside WM_PAINT, after the logo.
    void (*paint)(HWND window, HDC paintDc, int slot) = nullptr;
    // Before the table stores an edit of `param` from WM_COMMAND.
    void (*storing)(HWND window, const ParamRow& param) = nullptr;
    // After the table stored an edit of `param` from WM_COMMAND, showed it and
    // applied its enable rule, before the host is told.
    void (*edited)(HWND window, const ParamRow& param) = nullptr;
    // WM_COMMAND from a control the table does not handle.
    void (*command)(HWND window, int id, int code, HWND control) = nullptr;
    // WM_HSCROLL, and WM_VSCROLL where the look takes it; replaces the
    // table's trackbar read.
    void (*scroll)(HWND window, UINT message, int code, HWND control) = nullptr;
    // WM_LBUTTONDOWN in client coordinates; false lets the framework drag the window.
    bool (*leftButtonDown)(HWND window, int x, int y) = nullptr;
    void (*mouseMove)(HWND window, int x, int y, WPARAM keys) = nullptr;
    void (*leftButtonUp)(HWND window, int x, int y) = nullptr;
    void (*timer)(HWND window, UINT_PTR id) = nullptr;
};
extern const EffectWindowHooks effectWindowHooks;

// The framework's calls, each through the table and then the effect's handler.
void effectBuildWindow(HWND window, int slot);
void effectWindowShown(HWND window, int slot);
void effectWindowClosed(int slot);
void effectPaint(HWND window, HDC paintDc, int slot);
void effectCommand(HWND window, int id, int code, HWND control);
void effectScroll(HWND window, UINT message, int code, HWND control);
bool effectLeftButtonDown(HWND window, int x, int y);
void effectMouseMove(HWND window, int x, int y, WPARAM keys);
void effectLeftButtonUp(HWND window, int x, int y);
void effectTimer(HWND window, UINT_PTR id);
