// The saturation panel: a skinned face of five bitmaps with no standard
// controls, told to the host only once it is on screen.
#include "effectwindow.h"
#include "setupwnd.h"

const SetupWindowLook effectWindowLook = {
    "Ostrik32 1.3 - Track ",
    "Ostrik32 1.3 - Output Track ",
    506, 322,                     // outer width, height
    500, 300,                     // client area at least
    false, 0, 0,                  // paints the logo at
    false,                        // common controls
    AccelNotice::afterShowing,
    false,                        // WM_VSCROLL to the effect
    true,                         // WM_TIMER, WM_MOUSEMOVE, WM_LBUTTONUP to the effect
    {"ModuleBit", "ModuleBit2", "ModuleBit3", "ModuleBit4", "ModuleBit5"},
};

namespace {
// The whole face; the sliders, lamps and meter are drawn over it.
void paintFace(HWND, HDC paintDc, int)
{
    if (!libraryBitmaps[0])
        return;
    HDC memory = CreateCompatibleDC(paintDc);
    if (!memory)
        return;
    HGDIOBJ former = SelectObject(memory, libraryBitmaps[0]);
    BitBlt(paintDc, 0, 0, bitmapSizes[0].cx, bitmapSizes[0].cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, former);
    DeleteDC(memory);
}

}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .paint = paintFace,
};
