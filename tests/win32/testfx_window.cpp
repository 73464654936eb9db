// The test plug-in's setup window: one hundredths field with its trackbar, a
// bypass box and the Close button, built from the framework's pieces. The
// library carries no bitmap resources, so its logo stays null.
#include <windows.h>

#include <commctrl.h>

#include "effectwindow.h"
#include "hostmsg.h"
#include "numfield.h"
#include "setupwnd.h"
#include "slots.h"

int16_t testSpeed[slotCount];
int16_t testBypass[slotCount];

namespace {
constexpr int speedTrackbarId = 1020;
constexpr int speedEditId = 1021;

const ControlRow controls[] = {
    {"msctls_trackbar32", "Speed", TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, 0, speedTrackbarId, 6, 30, 127, 30},
    {"EDIT", "", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, speedEditId, 133, 35, 37, 20},
    {"BUTTON", "Bypass", BS_AUTOCHECKBOX | WS_TABSTOP, 0, bypassBoxId, 175, 175, 65, 24},
    {"BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP, 0, closeButtonId, 260, 175, 80, 24},
};

const FieldRow fields[] = {
    {testSpeed, {1, 5000, FieldForm::fixedDecimals, 2, 0.01, 0, 100}, speedTrackbarId, speedEditId, 5, 6, true},
};
}  // namespace

const SetupWindowLook effectWindowLook = {
    "Test32 - Track ",
    "Test32 - Output Track ",
    350, 233,                     // outer width, height
    0, 0,                         // client area at least
    true, 4, 173,                 // paints the logo at
    true,                         // common controls
    AccelNotice::beforeShowing,
    false,                        // WM_VSCROLL to the effect
    false,                        // WM_TIMER, WM_MOUSEMOVE, WM_LBUTTONUP to the effect
    {"ModuleBit"},
};

void effectBuildWindow(HWND window, int slot)
{
#if defined(TESTFX_FAULT_LEAKS_GDI_OBJECTS)
    CreateSolidBrush(RGB(255, 0, 0));  // made for every window, never deleted
#elif defined(TESTFX_FAULT_HANGS_IN_WINDOW)
    for (;;)
        Sleep(100);  // waits for something that never comes
#endif
    setupCreateControls(window, controls, sizeof controls / sizeof controls[0]);
    for (const FieldRow& field : fields)
        fieldSetUp(window, field, slot);
    bypassSetUp(window, testBypass[slot]);
}

void effectWindowShown(HWND, int) {}
void effectWindowClosed(int) {}
void effectPaint(HWND, HDC, int) {}

void effectCommand(HWND window, int id, int code, HWND)
{
    if (id == bypassBoxId) {
        bypassCommit(window, &testBypass[setupSlot]);
        return;
    }
    const FieldRow* field = fieldWithEdit(fields, sizeof fields / sizeof fields[0], id);
    if (field && code == EN_KILLFOCUS)
        fieldCommit(window, *field, setupSlot);
}

void effectScroll(HWND window, UINT, int, HWND)
{
    testSpeed[setupSlot] = trackbarRead(window, speedTrackbarId);
    fieldFill(window, fields[0], setupSlot);
    notifyEdit();
}

bool effectLeftButtonDown(HWND, int, int) { return false; }
void effectMouseMove(HWND, int, int, WPARAM) {}
void effectLeftButtonUp(HWND, int, int) {}
void effectTimer(HWND, UINT_PTR) {}
