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

const ParamRow* controlsCommand(HWND window, const ControlRow* rows, int count, int id, int code, int slot)
{
    const ControlRow* row = rowWithId(rows, count, id);
    const ParamRow* param = row ? controlParam(*row) : nullptr;
    if (!param)
        return nullptr;
    switch (row->role) {
    case ControlRole::field:
        if (code != EN_KILLFOCUS)
            return nullptr;
        fieldCommitValue(window, id, *param, slot);
        if (const ControlRow* trackbar = controlFor(rows, count, ControlRole::trackbar, *param))
            trackbarShow(window, *trackbar, *param, slot);
        return param;
    case ControlRole::radio:
        paramStore(*param, slot, radioValue(*row, *param));
        radioShow(window, rows, count, *param, slot);
        return param;
    case ControlRole::bypass:
        if (param->values)
            bypassStore(window, &param->values[slot]);
        return param;
    case ControlRole::trackbar:
    case ControlRole::plain:
        break;
    }
    return nullptr;
}

void controlsReadTrackbars(HWND window, const ControlRow* rows, int count, const char* const* stores,
                           int storeCount, const char* const* refills, int refillCount, int slot)
{
    for (int i = 0; i < (stores ? storeCount : count); ++i) {
        const ParamRow* param = stores ? paramNamed(stores[i]) : controlParam(rows[i]);
        const ControlRow* trackbar = param ? controlFor(rows, count, ControlRole::trackbar, *param) : nullptr;
        if (trackbar && (stores || trackbar == &rows[i]))
            paramStore(*param, slot, trackbarPosition(*trackbar, *param, trackbarRead(window, trackbar->id)));
    }
    for (int i = 0; i < (refills ? refillCount : count); ++i) {
        const ParamRow* param = refills ? paramNamed(refills[i]) : controlParam(rows[i]);
        const ControlRow* field = param ? controlFor(rows, count, ControlRole::field, *param) : nullptr;
        if (field && (refills || field == &rows[i]))
            fieldFill(window, field->id, *param, slot);
    }
}
