#include "controltable.h"

#include <commctrl.h>

#include "effecthooks.h"
#include "numfield.h"
#include "setupwnd.h"

namespace {

int radioValue(const ControlRow& row, const ParamRow& param)
{
    const ParamChoice* choice = paramChoiceNamed(param, row.choice);
    return choice ? choice->stored : 0;
}

int trackbarPosition(const ControlRow& row, const ParamRow& param, int value)
{
    return row.inverted ? param.number.maximum + param.number.minimum - value : value;
}

void trackbarShow(HWND window, const ControlRow& row, const ParamRow& param, int slot)
{
    SendDlgItemMessageA(window, row.id, TBM_SETPOS, TRUE, trackbarPosition(row, param, paramValue(param, slot)));
}

// The explicit buddy first: a position set while the automatic one (the
// control created before) is the buddy would be written into that control.
void upDownPrepare(HWND window, const ControlRow& row, const ParamRow& param, int slot)
{
    HWND upDown = GetDlgItem(window, row.id);
    if (!upDown)
        return;
    if (HWND buddy = GetDlgItem(window, row.buddy))
        SendMessageA(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageA(upDown, UDM_SETRANGE, 0, MAKELPARAM(param.number.maximum, param.number.minimum));
    SendMessageA(upDown, UDM_SETPOS, 0, MAKELPARAM(paramValue(param, slot), 0));
}

// The low word of the answer; the high word only flags a buddy text out of range.
int16_t upDownRead(HWND window, int id)
{
    return static_cast<int16_t>(LOWORD(SendDlgItemMessageA(window, id, UDM_GETPOS, 0, 0)));
}

bool isPositionControl(const ControlRow& row)
{
    return row.role == ControlRole::trackbar || row.role == ControlRole::upDown;
}

int positionRead(HWND window, const ControlRow& row, const ParamRow& param)
{
    if (row.role == ControlRole::upDown)
        return upDownRead(window, row.id);
    return trackbarPosition(row, param, trackbarRead(window, row.id));
}

void trackbarPrepare(HWND window, const ControlRow& row, const ParamRow& param, int slot)
{
    HWND trackbar = GetDlgItem(window, row.id);
    trackbarSetUp(trackbar, param.number.minimum, param.number.maximum,
                  trackbarPosition(row, param, paramValue(param, slot)), row.tickEveryTenth);
    for (int i = 0; trackbar && i < row.tickCount; ++i)
        SendMessageA(trackbar, TBM_SETTIC, 0, row.ticks[i]);
}

// The button of the stored choice, else the last of the set ("any other
// value"), checked alone.
void radioShow(HWND window, const ControlRow* rows, int count, const ParamRow& param, int slot)
{
    const int value = paramValue(param, slot);
    const ControlRow* chosen = nullptr;
    const ControlRow* last = nullptr;
    for (int i = 0; i < count; ++i) {
        if (rows[i].role != ControlRole::radio || controlParam(rows[i]) != &param)
            continue;
        last = &rows[i];
        if (!chosen && radioValue(rows[i], param) == value)
            chosen = &rows[i];
    }
    if (!chosen)
        chosen = last;
    for (int i = 0; i < count; ++i)
        if (rows[i].role == ControlRole::radio && controlParam(rows[i]) == &param)
            CheckDlgButton(window, rows[i].id, &rows[i] == chosen ? BST_CHECKED : BST_UNCHECKED);
}

const ControlRow* rowWithId(const ControlRow* rows, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (rows[i].id == id && rows[i].role != ControlRole::plain)
            return &rows[i];
    return nullptr;
}

const ParamRow* paramNamed(const char* name)
{
    return name && effectHooks.params ? paramRowNamed(*effectHooks.params, name) : nullptr;
}

// The trackbar or up-down of `param`, or null.
const ControlRow* positionControlFor(const ControlRow* rows, int count, const ParamRow& param)
{
    for (int i = 0; i < count; ++i)
        if (isPositionControl(rows[i]) && controlParam(rows[i]) == &param)
            return &rows[i];
    return nullptr;
}

}  // namespace

void setupCreateControls(HWND window, const ControlRow* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        const ControlRow& row = rows[i];
        HWND control = CreateWindowExA(row.exStyle, row.className, row.text, WS_CHILD | WS_VISIBLE | row.style,
                                       row.x, row.y, row.width, row.height, window,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.id)), moduleHandle, nullptr);
        setControlFont(control);
    }
}

const ParamRow* controlParam(const ControlRow& row) { return row.role == ControlRole::plain ? nullptr : paramNamed(row.param); }

const ControlRow* controlFor(const ControlRow* rows, int count, ControlRole role, const ParamRow& param)
{
    for (int i = 0; i < count; ++i)
        if (rows[i].role == role && controlParam(rows[i]) == &param)
            return &rows[i];
    return nullptr;
}

void controlsSetUp(HWND window, const ControlRow* rows, int count, int slot)
{
    for (int i = 0; i < count; ++i) {
        const ControlRow& row = rows[i];
        const ParamRow* param = controlParam(row);
        if (!param)
            continue;
        switch (row.role) {
        case ControlRole::trackbar:
            trackbarPrepare(window, row, *param, slot);
            break;
        case ControlRole::upDown:
            upDownPrepare(window, row, *param, slot);
            break;
        case ControlRole::field:
            SendDlgItemMessageA(window, row.id, EM_LIMITTEXT, row.textLimit, 0);
            fieldFill(window, row.id, *param, slot);
            break;
        case ControlRole::radio:
            radioShow(window, rows, count, *param, slot);
            break;
        case ControlRole::bypass:
            bypassSetUp(window, static_cast<int16_t>(paramValue(*param, slot)));
            break;
        case ControlRole::plain:
            break;
        }
    }
    for (int i = 0; i < count; ++i)
        if (const ParamRow* by = paramNamed(rows[i].enabledBy))
            EnableWindow(GetDlgItem(window, rows[i].id), paramValue(*by, slot) != 0);
}

void controlsApplyEnableRule(HWND window, const ControlRow* rows, int count, const ParamRow& param, int slot)
{
    for (int i = 0; i < count; ++i)
        if (paramNamed(rows[i].enabledBy) == &param)
            EnableWindow(GetDlgItem(window, rows[i].id), paramValue(param, slot) != 0);
}

void controlsShow(HWND window, const ControlRow* rows, int count, const ParamRow& param, int slot)
{
    for (int i = 0; i < count; ++i) {
        const ControlRow& row = rows[i];
        if (controlParam(row) != &param)
            continue;
        if (row.role == ControlRole::trackbar)
            trackbarShow(window, row, param, slot);
        else if (row.role == ControlRole::field)
            fieldFill(window, row.id, param, slot);
    }
    radioShow(window, rows, count, param, slot);
}

const ParamRow* controlsCommandParam(const ControlRow* rows, int count, int id, int code)
{
    const ControlRow* row = rowWithId(rows, count, id);
    const ParamRow* param = row ? controlParam(*row) : nullptr;
    if (!param)
        return nullptr;
    switch (row->role) {
    case ControlRole::field:
        return code == EN_KILLFOCUS ? param : nullptr;
    case ControlRole::radio:
        return param;
    case ControlRole::bypass:
        return param->values ? param : nullptr;
    case ControlRole::trackbar:
    case ControlRole::upDown:
    case ControlRole::plain:
        break;
    }
    return nullptr;
}

// A field's up-down is left alone: it reads its buddy's text itself.
const ParamRow* controlsCommand(HWND window, const ControlRow* rows, int count, int id, int code, int slot)
{
    const ParamRow* param = controlsCommandParam(rows, count, id, code);
    if (!param)
        return nullptr;
    const ControlRow& row = *rowWithId(rows, count, id);
    switch (row.role) {
    case ControlRole::field:
        fieldCommitValue(window, id, *param, slot);
        if (const ControlRow* trackbar = controlFor(rows, count, ControlRole::trackbar, *param))
            trackbarShow(window, *trackbar, *param, slot);
        break;
    case ControlRole::radio:
        paramStore(*param, slot, radioValue(row, *param));
        radioShow(window, rows, count, *param, slot);
        break;
    case ControlRole::bypass:
        bypassStore(window, &param->values[slot]);
        break;
    case ControlRole::trackbar:
    case ControlRole::upDown:
    case ControlRole::plain:
        break;
    }
    controlsApplyEnableRule(window, rows, count, *param, slot);
    return param;
}

void controlsReadTrackbars(HWND window, const ControlRow* rows, int count, const char* const* stores,
                           int storeCount, const char* const* refills, int refillCount, int slot)
{
    auto storedAt = [&](int i) -> const ParamRow* {
        const ParamRow* param = stores ? paramNamed(stores[i]) : controlParam(rows[i]);
        const ControlRow* control = param ? positionControlFor(rows, count, *param) : nullptr;
        if (!control || (!stores && (control != &rows[i] || control->role != ControlRole::trackbar)))
            return nullptr;
        return param;
    };
    for (int i = 0; i < (stores ? storeCount : count); ++i)
        if (const ParamRow* param = storedAt(i))
            paramStore(*param, slot, positionRead(window, *positionControlFor(rows, count, *param), *param));
    for (int i = 0; i < (refills ? refillCount : count); ++i) {
        const ParamRow* param = refills ? paramNamed(refills[i]) : controlParam(rows[i]);
        const ControlRow* field = param ? controlFor(rows, count, ControlRole::field, *param) : nullptr;
        if (field && (refills || field == &rows[i]))
            fieldFill(window, field->id, *param, slot);
    }
    for (int i = 0; i < (stores ? storeCount : count); ++i)
        if (const ParamRow* param = storedAt(i))
            controlsApplyEnableRule(window, rows, count, *param, slot);
}
