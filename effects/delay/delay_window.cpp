// The delay/filter/gate setup window's handling beyond its control table
// (delay_controls.cpp): what each edit clears of the sound. The vertical
// trackbars and the up-downs report through WM_VSCROLL.
#include <windows.h>

#include "delay_edits.h"
#include "delay_instance.h"
#include "delay_params.h"
#include "effectwindow.h"
#include "hostmsg.h"

namespace {

// What each scroll message reads, in this order, and which fields it rewrites;
// the up-downs rewrite their own fields.
const ParamRow* const horizontalStores[] = {&feedbackParam, &delayTimeParam, &eqFreqParam, &gateThresholdParam};
const ParamRow* const horizontalRefills[] = {&delayTimeParam, &feedbackParam, &eqFreqParam, &gateThresholdParam};
const ParamRow* const verticalStores[] = {&gateReleaseParam, &gateAttackParam, &dryLevelParam, &wetLevelParam};
const ParamRow* const verticalRefills[] = {&dryLevelParam, &wetLevelParam};

// Every notification of every trackbar and up-down, each step of a drag too.
// A move of the delay-time trackbar clears the start of the lines that the
// new time reaches back into.
void onScroll(HWND window, UINT message, int, HWND control, int slot)
{
    if (message == WM_HSCROLL) {
        controlsReadTrackbars(window, effectControls, horizontalStores, horizontalRefills, slot);
        const ControlRow* delayTime = controlFor(effectControls, ControlKind::trackbar, delayTimeParam);
        if (control && delayTime && GetDlgCtrlID(control) == delayTime->id)
            delayClearForTimeMove(slot);
    } else {
        controlsReadTrackbars(window, effectControls, verticalStores, verticalRefills, slot);
    }
    delayClearHistory(slot);
    notifyEdit();
}

void beforeEdit(HWND, const ParamRow& param, int slot) { delayBeforeEdit(param, slot); }
void afterEdit(HWND, const ParamRow& param, int slot) { delayAfterEdit(param, slot); }

}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .storing = beforeEdit,
    .edited = afterEdit,
    .scroll = onScroll,
};
