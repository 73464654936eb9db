// The saturation panel: a skinned face of five bitmaps with no standard
// controls, told to the host only once it is on screen. Three sliders dragged
// with the mouse, six lamps, and the LED meter (saturation_meters_window.cpp).
// Each slider and lamp is bound to a row of the parameter table, which gives
// its range and its codes.
#include "effectwindow.h"
#include "fxhost.h"
#include "hostmsg.h"
#include "saturation_panel.h"
#include "saturation_panel_layout.h"
#include "saturation_panel_window.h"
#include "saturation_params.h"
#include "setupwnd.h"
#include "windowing.h"

namespace {

// A value from a block may lie outside the range: it is drawn and hit at the
// nearer stop, and the first drag step brings it in.
int thumbTop(const Slider& s, int slot) { return thumbTopFor(s, paramValue(*s.param, slot)); }
bool thumbHit(const Slider& s, int slot, int x, int y) { return thumbHitFor(s, paramValue(*s.param, slot), x, y); }

// Library-global, like the rest of the window state: which slider a press
// took hold of (0 none, else 1 + its index), the last mouse point, and
// whether the power lamp is held down.
struct PanelState {
    int dragMode = 0;
    POINT last{0, 0};
    bool powerHeld = false;
};
PanelState panel;

bool lampLit(const Lamp& lamp, int slot)
{
    switch (lamp.role) {
    case LampRole::choice:
        return paramValue(*lamp.param, slot) == choiceCode(*lamp.param, lamp.choice);
    case LampRole::toggle:
        return paramValue(*lamp.param, slot) != 0;  // what the sound does with any value but 0
    case LampRole::power:
        return !panel.powerHeld;
    }
    return false;
}

void drawLamp(HDC dc, const Lamp& lamp, int slot)
{
    bitmapCopy(dc, lamp.x, lamp.y, lampSize, lampSize, lampLit(lamp, slot) ? lampOnBitmap : lampOffBitmap, 0, 0);
}

// A choice lamp acts only while its choice is not selected (a value from a
// block that is none of the choices leaves every lamp of the set able to act).
bool lampActs(const Lamp& lamp, int slot)
{
    return lamp.role != LampRole::choice || !lampLit(lamp, slot);
}

// ---- pressing, dragging, releasing

int16_t slotBypass(int slot) { return static_cast<int16_t>(paramValue(satBypassParam, slot)); }

void grabThumb(HWND window, int index)
{
    panel.dragMode = index + 1;
    const int x = sliders[index].columnX;
    POINT corners[2] = {{x, travelTop}, {x + columnWidth, travelBottom + thumbHeight}};
    MapWindowPoints(window, nullptr, corners, 2);
    const RECT confined{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&confined);
}

void endDrag()
{
    if (panel.dragMode != 0)
        ClipCursor(nullptr);
    panel.dragMode = 0;
}

void pressLamp(const Lamp& lamp, int slot)
{
    switch (lamp.role) {
    case LampRole::choice:
        paramStore(*lamp.param, slot, choiceCode(*lamp.param, lamp.choice));
        for (const Lamp& other : lamps)
            if (other.param == lamp.param)
                drawLamp(setupDc, other, slot);
        notifyEditUnlessBypassed(slotBypass(slot));
        break;
    case LampRole::toggle:
        paramStore(*lamp.param, slot, choiceCode(*lamp.param, lampLit(lamp, slot) ? "off" : "on"));
        drawLamp(setupDc, lamp, slot);
        notifyEdit();  // the change of bypass itself changes the sound
        break;
    case LampRole::power:
        panel.powerHeld = true;
        drawLamp(setupDc, lamp, slot);
        break;
    }
}

// False when the press hit nothing: the framework then drags the window.
bool onPress(HWND window, int x, int y, int slot)
{
    SetCapture(window);
    panel.last = POINT{x, y};
    for (int i = 0; i < sliderCount; ++i)
        if (thumbHit(sliders[i], slot, x, y)) {
            grabThumb(window, i);
            return true;
        }
    for (const Lamp& lamp : lamps)
        if (lamp.hot.holds(x, y) && lampActs(lamp, slot)) {
            pressLamp(lamp, slot);
            return true;
        }
    return false;
}

// The column composed off-screen, face and thumb, and copied in one go.
void redrawColumn(const Slider& s, int slot)
{
    if (!setupDc)
        return;
    HDC memory = CreateCompatibleDC(setupDc);
    HBITMAP column = memory ? CreateCompatibleBitmap(setupDc, columnWidth, columnHeight) : nullptr;
    if (column) {
        HGDIOBJ former = SelectObject(memory, column);
        bitmapCopy(memory, 0, 0, columnWidth, columnHeight, faceBitmap, s.columnX, columnTop);
        bitmapCopy(memory, 0, thumbTop(s, slot) - columnTop, columnWidth, thumbHeight, thumbBitmap, 0, 0);
        BitBlt(setupDc, s.columnX, columnTop, columnWidth, columnHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, former);
        DeleteObject(column);
    }
    if (memory)
        DeleteDC(memory);
}

// A drag step moves the value by the pixels moved since the last point,
// down lowering it, and tells the host on every step, changed or not.
void onMove(HWND, int x, int y, WPARAM keys, int slot)
{
    if (panel.dragMode == 0)
        return;
    if (!(keys & MK_LBUTTON)) {
        endDrag();  // the release went elsewhere: the cursor must not stay confined
        return;
    }
    const Slider& s = sliders[panel.dragMode - 1];
    const int moved = y - panel.last.y;
    const int value = paramValue(*s.param, slot) - moved * unitsPerPixel(s);
    paramStore(*s.param, slot, heldTo(value, *s.param));
    redrawColumn(s, slot);
    panel.last = POINT{x, y};
    notifyEditUnlessBypassed(slotBypass(slot));
}

// The power lamp closes the window wherever the button comes up: its press
// is the last point, as nothing moves it until the release.
void onRelease(HWND, int, int, int)
{
    endDrag();
    ReleaseCapture();
    panel.powerHeld = false;
    if (powerLamp.hot.holds(panel.last.x, panel.last.y)) {
        panel.last = POINT{0, 0};
        setupClose();
    }
}

// ---- the window's life

// The whole face from the slot's values; the meter comes up dark and the
// next tick relights it.
void paintPanel(HWND, HDC dc, int slot)
{
    bitmapCopy(dc, 0, 0, bitmapSizes[faceBitmap].cx, bitmapSizes[faceBitmap].cy, faceBitmap, 0, 0);
    for (const Slider& s : sliders)
        bitmapCopy(dc, s.columnX, thumbTop(s, slot), columnWidth, thumbHeight, thumbBitmap, 0, 0);
    for (const Lamp& lamp : lamps)
        drawLamp(dc, lamp, slot);
    meterBlank(dc, slot);
}

void onShown(HWND, int)
{
    if (processingFlag == 1)
        panelMetersStart();
}

// A window closed by the host in the middle of a press leaves nothing held.
void onClosed(int slot)
{
    endDrag();
    panel = PanelState{};
    if (processingFlag == 1)
        meterPanelClosed(slot);
}

void onTimer(HWND, UINT_PTR id, int slot) { meterTimer(id, slot); }

}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .shown = onShown,
    .closed = onClosed,
    .paint = paintPanel,
    .leftButtonDown = onPress,
    .mouseMove = onMove,
    .leftButtonUp = onRelease,
    .timer = onTimer,
};
