// The delay/filter/gate setup window: titles, size and logo; its vertical
// trackbars and up-downs report through WM_VSCROLL.
#include "effectwindow.h"

const SetupWindowLook effectWindowLook = {
    "Hesmora32 1.3 - Track ",
    "Hesmora32 1.3 - Output Track ",
    493, 340,                     // outer width, height
    0, 0,                         // client area at least
    true, 9, 277,                 // paints the logo at
    true,                         // common controls
    AccelNotice::beforeShowing,
    true,                         // WM_VSCROLL to the effect
    false,                        // WM_TIMER, WM_MOUSEMOVE, WM_LBUTTONUP to the effect
    {"ModuleBit"},
};

// The controls come with their own change.
const EffectWindowHooks effectWindowHooks = {};
