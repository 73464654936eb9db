// The test plug-in's setup window: one hundredths field with its trackbar, a
// bypass box and the Close button, from the framework's control table. The
// library carries no bitmap resources, so its logo stays null.
#include <windows.h>

#include <commctrl.h>

#include "effectwindow.h"
#include "numfield.h"
#include "setupwnd.h"

namespace {
const ControlRow controls[] = {
    {.className = TRACKBAR_CLASSA, .text = "Speed", .style = TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, .id = 1020,
     .x = 6, .y = 30, .width = 127, .height = 30, .role = ControlRole::trackbar, .param = "testSpeed",
     .tickEveryTenth = true},
    {.className = "EDIT", .text = "", .style = ES_AUTOHSCROLL, .exStyle = WS_EX_CLIENTEDGE, .id = 1021, .x = 133,
     .y = 35, .width = 37, .height = 20, .role = ControlRole::field, .param = "testSpeed", .textLimit = 5},
    {.className = "BUTTON", .text = "Bypass", .style = BS_AUTOCHECKBOX | WS_TABSTOP, .id = bypassBoxId, .x = 175,
     .y = 175, .width = 65, .height = 24, .role = ControlRole::bypass, .param = "bypass"},
    {.className = "BUTTON", .text = "Close", .style = BS_PUSHBUTTON | WS_TABSTOP, .id = closeButtonId, .x = 260,
     .y = 175, .width = 80, .height = 24},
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

namespace {
#if defined(TESTFX_FAULT_LEAKS_GDI_OBJECTS)
void faultyBuild(HWND, int)
{
    CreateSolidBrush(RGB(255, 0, 0));  // made for every window, never deleted
}
#elif defined(TESTFX_FAULT_HANGS_IN_WINDOW)
void faultyBuild(HWND, int)
{
    for (;;)
        Sleep(100);  // waits for something that never comes
}
#endif
}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .controls = controls,
    .controlCount = sizeof controls / sizeof controls[0],
#if defined(TESTFX_FAULT_LEAKS_GDI_OBJECTS) || defined(TESTFX_FAULT_HANGS_IN_WINDOW)
    .build = faultyBuild,
#endif
};
