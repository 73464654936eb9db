// The test plug-in's setup window: one hundredths field with its trackbar, a
// bypass box and the Close button, from the framework's control table. The
// library carries no bitmap resources, so its logo stays null.
#include <windows.h>

#include "effectwindow.h"
#include "numfield.h"
#include "setupwnd.h"
#include "testfx_params.h"

namespace {
const ControlRow controls[] = {
    {.kind = ControlKind::trackbar, .text = "Speed", .style = ControlStyle::tabStop, .id = 1020, .x = 6, .y = 30,
     .width = 127, .height = 30, .param = &testSpeedParam, .tickEveryTenth = true},
    {.kind = ControlKind::field, .text = "", .id = 1021, .x = 133, .y = 35, .width = 37, .height = 20,
     .param = &testSpeedParam, .textLimit = 5},
    {.kind = ControlKind::checkBox, .text = "Bypass", .style = ControlStyle::tabStop, .id = bypassBoxId, .x = 175,
     .y = 175, .width = 65, .height = 24, .param = &testBypassParam},
    {.kind = ControlKind::button, .text = "Close", .style = ControlStyle::tabStop, .id = closeButtonId, .x = 260,
     .y = 175, .width = 80, .height = 24},
};
}  // namespace

const ControlTable effectControls = controls;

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
#if defined(TESTFX_FAULT_LEAKS_GDI_OBJECTS) || defined(TESTFX_FAULT_HANGS_IN_WINDOW)
    .build = faultyBuild,
#endif
};
