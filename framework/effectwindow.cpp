// The framework's calls into an effect's window: the control table first,
// then the effect's own handler where it has one.
#include "effectwindow.h"

#include "hostmsg.h"
#include "setupwnd.h"

namespace {
const EffectWindowHooks& hooks = effectWindowHooks;
}

void effectBuildWindow(HWND window, int slot)
{
    setupCreateControls(window, hooks.controls, hooks.controlCount);
    controlsSetUp(window, hooks.controls, hooks.controlCount, slot);
    if (hooks.build)
        hooks.build(window, slot);
}

void effectWindowShown(HWND window, int slot)
{
    if (hooks.shown)
        hooks.shown(window, slot);
}

void effectWindowClosed(int slot)
{
    if (hooks.closed)
        hooks.closed(slot);
}

void effectPaint(HWND window, HDC paintDc, int slot)
{
    if (hooks.paint)
        hooks.paint(window, paintDc, slot);
}

void effectCommand(HWND window, int id, int code, HWND control)
{
    if (const ParamRow* param = controlsCommandParam(hooks.controls, hooks.controlCount, id, code)) {
        if (hooks.storing)
            hooks.storing(window, *param);
        controlsCommand(window, hooks.controls, hooks.controlCount, id, code, setupSlot);
        if (hooks.edited)
            hooks.edited(window, *param);
        notifyEdit();
        return;
    }
    if (hooks.command)
        hooks.command(window, id, code, control);
}

void effectScroll(HWND window, UINT message, int code, HWND control)
{
    if (hooks.scroll) {
        hooks.scroll(window, message, code, control);
        return;
    }
    if (!hooks.controls)
        return;
    controlsReadTrackbars(window, hooks.controls, hooks.controlCount, hooks.scrollStores, hooks.scrollStoreCount,
                          hooks.scrollRefills, hooks.scrollRefillCount, setupSlot);
    notifyEdit();
}

bool effectLeftButtonDown(HWND window, int x, int y)
{
    return hooks.leftButtonDown && hooks.leftButtonDown(window, x, y);
}

void effectMouseMove(HWND window, int x, int y, WPARAM keys)
{
    if (hooks.mouseMove)
        hooks.mouseMove(window, x, y, keys);
}

void effectLeftButtonUp(HWND window, int x, int y)
{
    if (hooks.leftButtonUp)
        hooks.leftButtonUp(window, x, y);
}

void effectTimer(HWND window, UINT_PTR id)
{
    if (hooks.timer)
        hooks.timer(window, id);
}
