// What one effect supplies for its setup window: the library's window data,
// its controls as a table, and the handlers it needs beyond what the table
// does. A handler left null does nothing, and the message it would take gets
// the default handling.
#pragma once

#include <windows.h>

#include "controlwindow.h"
#include "windowlook.h"
#include "windowresources.h"

struct EffectWindowHooks {
    // A trackbar move reads the trackbars of these parameters, in this order,
    // then refills their fields in the refill order (none: table order).
    ParamList scrollStores{};
    ParamList scrollRefills{};

    // After the table's controls are made and filled from the slot.
    void (*build)(HWND window, int slot) = nullptr;
    // After the window is shown and the host told.
    void (*shown)(HWND window, int slot) = nullptr;
    // After the window of the slot has been destroyed.
    void (*closed)(int slot) = nullptr;
    // Inside WM_PAINT, after the logo.
    void (*paint)(HWND window, HDC paintDc, int slot) = nullptr;
    // Before the table stores an edit of `param` from WM_COMMAND.
    void (*storing)(HWND window, const ParamRow& param, int slot) = nullptr;
    // After the table stored an edit of `param` from WM_COMMAND, showed it and
    // applied its enable rule, before the host is told.
    void (*edited)(HWND window, const ParamRow& param, int slot) = nullptr;
    // WM_COMMAND from a control the table does not handle.
    void (*command)(HWND window, int id, int code, HWND control, int slot) = nullptr;
    // WM_HSCROLL and WM_VSCROLL, in place of the table's trackbar read (which
    // takes WM_HSCROLL only).
    void (*scroll)(HWND window, UINT message, int code, HWND control, int slot) = nullptr;
    // WM_LBUTTONDOWN in client coordinates; false lets the framework drag the window.
    bool (*leftButtonDown)(HWND window, int x, int y, int slot) = nullptr;
    void (*mouseMove)(HWND window, int x, int y, WPARAM keys, int slot) = nullptr;
    void (*leftButtonUp)(HWND window, int x, int y, int slot) = nullptr;
    void (*timer)(HWND window, UINT_PTR id, int slot) = nullptr;
};
extern const EffectWindowHooks effectWindowHooks;

// The framework's calls, each through the table and then the effect's
// handler, for the slot whose window it is. Those returning bool return
// false where the effect takes no such message (a press: hits nothing of
// it), which then gets the framework's default handling.
bool effectUsesCommonControls();
void effectBuildWindow(HWND window, int slot);
void effectWindowShown(HWND window, int slot);
void effectWindowClosed(int slot);
void effectPaint(HWND window, HDC paintDc, int slot);
void effectCommand(HWND window, int id, int code, HWND control, int slot);
bool effectScroll(HWND window, UINT message, int code, HWND control, int slot);
bool effectLeftButtonDown(HWND window, int x, int y, int slot);
bool effectMouseMove(HWND window, int x, int y, WPARAM keys, int slot);
bool effectLeftButtonUp(HWND window, int x, int y, int slot);
bool effectTimer(HWND window, UINT_PTR id, int slot);
