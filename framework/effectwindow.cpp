// The framework's calls into an effect's window: the control table first,
// then the effect's own handler where it has one.
#include "effectwindow.h"

#include "hostmsg.h"

namespace {
const EffectWindowHooks& hooks = effectWindowHooks;
}

bool effectUsesCommonControls() { return !effectControls.empty(); }

void effectBuildWindow(HWND window, int slot)
{
    // The controls must exist before controlsSetUp can fill them, and the build hook comes last so
    // that it finds them created and filled.
    setupCreateControls(window, effectControls);
    controlsSetUp(window, effectControls, slot);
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

void effectCommand(HWND window, int id, int code, HWND control, int slot)
{
    if (const ParamRow* param = controlsCommandParam(effectControls, id, code)) {
        // Runs before the store, so the hook can still read the old value from the slot.
        if (hooks.storing)
            hooks.storing(window, *param, slot);
        controlsCommand(window, effectControls, id, code, slot);
        // By now the slot holds the new value and the controls show it.
        if (hooks.edited)
            hooks.edited(window, *param, slot);
        notifyEdit();
        return;
    }
    // Reached only when the table stores no parameter for this command.
    if (hooks.command)
        hooks.command(window, id, code, control, slot);
}

// The table reads horizontal trackbars only; vertical ones need the effect.
bool effectScroll(HWND window, UINT message, int code, HWND control, int slot)
{
    // A scroll hook replaces the table's reading altogether, in both directions, and notifyEdit is
    // not called here on that path.
    if (hooks.scroll) {
        hooks.scroll(window, message, code, control, slot);
        return true;
    }
    if (message != WM_HSCROLL)
        return false;
    if (!effectControls.empty()) {
        controlsReadTrackbars(window, effectControls, hooks.scrollStores, hooks.scrollRefills, slot);
        notifyEdit();
    }
    // A horizontal scroll counts as handled even when the control table is empty.
    return true;
}

bool effectLeftButtonDown(HWND window, int x, int y, int slot)
{
    // The hook's own answer says whether the press was taken. For moves, releases and timers,
    // having a hook is enough to count as handled.
    return hooks.leftButtonDown && hooks.leftButtonDown(window, x, y, slot);
}

bool effectMouseMove(HWND window, int x, int y, WPARAM keys, int slot)
{
    if (!hooks.mouseMove)
        return false;
    hooks.mouseMove(window, x, y, keys, slot);
    return true;
}

bool effectLeftButtonUp(HWND window, int x, int y, int slot)
{
    if (!hooks.leftButtonUp)
        return false;
    hooks.leftButtonUp(window, x, y, slot);
    return true;
}

bool effectTimer(HWND window, UINT_PTR id, int slot)
{
    if (!hooks.timer)
        return false;
    hooks.timer(window, id, slot);
    return true;
}
