// The test plug-in's setup window: one hundredths field with its trackbar, a
// bypass box and the Close button, from the framework's control table. The
// library carries no bitmap resources, so its logo stays null.
#include <windows.h>

#include <commctrl.h>

#include "effectwindow.h"
#include "numfield.h"
#include "setupwnd.h"
#include "testfx_params.h"

namespace {
const ControlRow controls[] = {
    {.className = TRACKBAR_CLASSA, .text = "Speed", .style = TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, .id = 1020,
     .x = 6, .y = 30, .width = 127, .height = 30, .role = ControlRole::trackbar, .param = &testSpeedParam,
     .tickEveryTenth = true},
    {.className = "EDIT", .text = "", .style = ES_AUTOHSCROLL, .exStyle = WS_EX_CLIENTEDGE, .id = 1021, .x = 133,
     .y = 35, .width = 37, .height = 20, .role = ControlRole::field, .param = &testSpeedParam, .textLimit = 5},
    {.className = "BUTTON", .text = "Bypass", .style = BS_AUTOCHECKBOX | WS_TABSTOP, .id = bypassBoxId, .x = 175,
     .y = 175, .width = 65, .height = 24, .role = ControlRole::bypass, .param = &testBypassParam},
    {.className = "BUTTON", .text = "Close", .style = BS_PUSHBUTTON | WS_TABSTOP, .id = closeButtonId, .x = 260,
     .y = 175, .width = 80, .height = 24},
};
}  // namespace

const SetupWindowLook effectWindowLook = {
    .trackTitle = "Test32 - Track ",
    .outputTitle = "Test32 - Output Track ",
    .width = 350,
    .height = 233,
    .logoX = 4,
    .logoY = 173,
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
#if defined(TESTFX_FAULT_LEAKS_GDI_OBJECTS) || defined(TESTFX_FAULT_HANGS_IN_WINDOW)
    .build = faultyBuild,
#endif
};
