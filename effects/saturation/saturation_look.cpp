// The saturation panel's window beside its face: titles, size and the five
// bitmaps it is painted from, and no system controls, as the panel is
// painted. Plain data, read by the plug-in's window, the LV2 UI and the page.
#include "controltable.h"
#include "windowlook.h"

const ControlTable effectControls{};

const SetupWindowLook effectWindowLook = {
    .trackTitle = "Ostrik32 1.3 - Track ",
    .outputTitle = "Ostrik32 1.3 - Output Track ",
    .width = 506,
    .height = 322,
    .clientWidth = 500,
    .clientHeight = 300,
    .paintsLogo = false,  // the face covers the whole client area
    .accelNotice = AccelNotice::afterShowing,
    .bitmapNames = {"ModuleBit", "ModuleBit2", "ModuleBit3", "ModuleBit4", "ModuleBit5"},
};
