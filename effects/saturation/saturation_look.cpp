// The saturation panel's window beside its face: titles, size and the five
// bitmaps it is painted from. Plain data, read by the plug-in's window and by
// the LV2 UI.
#include "windowlook.h"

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
