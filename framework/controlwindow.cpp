/*
 * Creates Win32 controls from a table of rows and carries values both ways between them and one
 * slot's parameters. setupCreateControls has to run before controlsSetUp, which finds the controls
 * by id and gives them their ranges, values and enabled states. After that, controlsCommand takes
 * edits from fields, radio buttons and the check box, controlsReadTrackbars takes those from
 * trackbars and up-downs, and controlsShow puts a stored value back on screen. The stored
 * parameter is the meeting point: an edit is stored first, and dependent controls are then updated
 * from what was stored.
 */
#include "controlwindow.h"

#include <commctrl.h>

#include "numfield.h"
#include "windowresources.h"

namespace {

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
    // The message takes the maximum in the low word and the minimum in the high one, so both must
    // fit in 16 bits. The range goes before the position, which the control would otherwise hold
    // to its former range.
    SendMessageA(upDown, UDM_SETRANGE, 0, MAKELPARAM(param.number.maximum, param.number.minimum));
    SendMessageA(upDown, UDM_SETPOS, 0, MAKELPARAM(paramValue(param, slot), 0));
}

// The low word of the answer; the high word only flags a buddy text out of range.
int16_t upDownRead(HWND window, int id)
{
    // The signed cast keeps negative positions: a low word of 0xFFFF reads as -1.
    return static_cast<int16_t>(LOWORD(SendDlgItemMessageA(window, id, UDM_GETPOS, 0, 0)));
}

int positionRead(HWND window, const ControlRow& row, const ParamRow& param)
{
    if (row.kind == ControlKind::upDown)
        return upDownRead(window, row.id);
    // Mirrors an inverted trackbar's position back into a value.
    return trackbarPosition(row, param, trackbarRead(window, row.id));
}

void trackbarPrepare(HWND window, const ControlRow& row, const ParamRow& param, int slot)
{
    HWND trackbar = GetDlgItem(window, row.id);
    trackbarSetUp(trackbar, param.number.minimum, param.number.maximum,
                  trackbarPosition(row, param, paramValue(param, slot)), row.tickEveryTenth);
    // Explicit ticks are positions, sent as they stand, without the mirroring that an inverted row
    // applies to its value.
    for (int tick : row.ticks)
        if (trackbar)
            SendMessageA(trackbar, TBM_SETTIC, 0, tick);
}

void radioShow(HWND window, ControlTable rows, const ParamRow& param, int slot)
{
    const ControlRow* chosen = radioChosen(rows, param, paramValue(param, slot));
    // CheckDlgButton changes just the button it is given, so the others of the set are cleared one
    // by one.
    for (const ControlRow& row : rows)
        if (row.kind == ControlKind::radio && controlParam(row) == &param)
            CheckDlgButton(window, row.id, &row == chosen ? BST_CHECKED : BST_UNCHECKED);
}

// Rows without a parameter are passed over, so labels that share the default id 0 cannot be taken
// for an editable control.
const ControlRow* rowWithId(ControlTable rows, int id)
{
    for (const ControlRow& row : rows)
        if (row.id == id && controlParam(row))
            return &row;
    return nullptr;
}

void applyEnableRule(HWND window, const ControlRow& row, const ParamRow& by, int slot)
{
    EnableWindow(GetDlgItem(window, row.id), controlEnabledBy(paramValue(by, slot)));
}

}  // namespace

const char* controlClassName(const ControlRow& row)
{
    switch (row.kind) {
    case ControlKind::label:
        return "STATIC";
    case ControlKind::trackbar:
        return TRACKBAR_CLASSA;
    case ControlKind::upDown:
        return UPDOWN_CLASSA;
    case ControlKind::field:
        return "EDIT";
    case ControlKind::groupBox:
    case ControlKind::button:
    case ControlKind::radio:
    case ControlKind::checkBox:
        break;
    }
    // Group boxes, push buttons, radio buttons and check boxes share this system class; the style
    // from controlWindowStyle tells them apart.
    return "BUTTON";
}

DWORD controlWindowStyle(const ControlRow& row)
{
    DWORD style = 0;
    switch (row.kind) {
    case ControlKind::label:
        style = hasStyle(row.style, ControlStyle::alignRight) ? SS_RIGHT : SS_LEFT;
        break;
    case ControlKind::groupBox:
        style = BS_GROUPBOX;
        break;
    case ControlKind::button:
        style = BS_PUSHBUTTON;
        break;
    case ControlKind::trackbar:
        style = hasStyle(row.style, ControlStyle::vertical) ? TBS_VERT | TBS_BOTH : TBS_TOP;
        // Without this style the trackbar would not draw ticks at a set frequency.
        if (row.tickEveryTenth)
            style |= TBS_AUTOTICKS;
        break;
    case ControlKind::upDown:
        // The up-down writes its position into its buddy as text, without thousands separators.
        // The automatic buddy is the control created just before it, until upDownPrepare names
        // another.
        style = UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS;
        break;
    case ControlKind::field:
        style = ES_AUTOHSCROLL;
        break;
    case ControlKind::radio:
        style = BS_AUTORADIOBUTTON;
        break;
    case ControlKind::checkBox:
        style = BS_AUTOCHECKBOX;
        break;
    }
    if (hasStyle(row.style, ControlStyle::tabStop))
        style |= WS_TABSTOP;
    if (hasStyle(row.style, ControlStyle::groupStart))
        style |= WS_GROUP;
    return style;
}

DWORD controlWindowExStyle(const ControlRow& row) { return row.kind == ControlKind::field ? WS_EX_CLIENTEDGE : 0; }

void setupCreateControls(HWND window, ControlTable rows)
{
    for (const ControlRow& row : rows) {
        // A child window's id travels in the menu argument. Rows are created in table order, which
        // also sets the Tab order and an up-down's automatic buddy, so moving a row changes both.
        HWND control = CreateWindowExA(controlWindowExStyle(row), controlClassName(row), row.text,
                                       WS_CHILD | WS_VISIBLE | controlWindowStyle(row),
                                       row.x, row.y, row.width, row.height, window,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.id)), moduleHandle, nullptr);
        setControlFont(control);
    }
}

void controlsSetUp(HWND window, ControlTable rows, int slot)
{
    for (const ControlRow& row : rows) {
        const ParamRow* param = controlParam(row);
        if (!param)
            continue;
        switch (row.kind) {
        case ControlKind::trackbar:
            trackbarPrepare(window, row, *param, slot);
            break;
        case ControlKind::upDown:
            upDownPrepare(window, row, *param, slot);
            break;
        case ControlKind::field:
            SendDlgItemMessageA(window, row.id, EM_LIMITTEXT, row.textLimit, 0);
            fieldFill(window, row.id, *param, slot);
            break;
        case ControlKind::radio:
            radioShow(window, rows, *param, slot);
            break;
        case ControlKind::checkBox:
            bypassSetUp(window, static_cast<int16_t>(paramValue(*param, slot)));
            break;
        case ControlKind::label:
        case ControlKind::groupBox:
        case ControlKind::button:
            break;
        }
    }
    // A pass of its own over the whole table, because a label or button can have an enabling
    // parameter too, and the loop above skips rows that edit nothing.
    for (const ControlRow& row : rows)
        if (row.enabledBy)
            applyEnableRule(window, row, *row.enabledBy, slot);
}

void controlsApplyEnableRule(HWND window, ControlTable rows, const ParamRow& param, int slot)
{
    for (const ControlRow& row : rows)
        if (row.enabledBy == &param)
            applyEnableRule(window, row, param, slot);
}

void controlsShow(HWND window, ControlTable rows, const ParamRow& param, int slot)
{
    for (const ControlRow& row : rows) {
        if (controlParam(row) != &param)
            continue;
        if (row.kind == ControlKind::trackbar)
            trackbarShow(window, row, param, slot);
        else if (row.kind == ControlKind::field)
            fieldFill(window, row.id, param, slot);
    }
    // Does nothing for a parameter without radio buttons, as no row then matches.
    radioShow(window, rows, param, slot);
}

// Tells which parameter a command would edit, without storing anything, or null if it edits none.
const ParamRow* controlsCommandParam(ControlTable rows, int id, int code)
{
    const ControlRow* row = rowWithId(rows, id);
    const ParamRow* param = row ? controlParam(*row) : nullptr;
    if (!param)
        return nullptr;
    switch (row->kind) {
    case ControlKind::field:
        // A field counts when it loses the focus, so half-typed text is not stored.
        return code == EN_KILLFOCUS ? param : nullptr;
    case ControlKind::radio:
        return param;
    case ControlKind::checkBox:
        // The check box is stored through a pointer into the 16-bit array, so a parameter without
        // one is not accepted.
        return param->values ? param : nullptr;
    case ControlKind::trackbar:
    case ControlKind::upDown:
    case ControlKind::label:
    case ControlKind::groupBox:
    case ControlKind::button:
        break;
    }
    return nullptr;
}

// A field's up-down is left alone: it reads its buddy's text itself.
const ParamRow* controlsCommand(HWND window, ControlTable rows, int id, int code, int slot)
{
    const ParamRow* param = controlsCommandParam(rows, id, code);
    if (!param)
        return nullptr;
    // Cannot be null here: controlsCommandParam has just found a row by the same lookup.
    const ControlRow& row = *rowWithId(rows, id);
    switch (row.kind) {
    case ControlKind::field:
        // The commit comes first, since the trackbar is then placed from the stored value and not
        // from the field's text.
        fieldCommitValue(window, id, *param, slot);
        if (const ControlRow* trackbar = controlFor(rows, ControlKind::trackbar, *param))
            trackbarShow(window, *trackbar, *param, slot);
        break;
    case ControlKind::radio:
        paramStore(*param, slot, radioValue(row, *param));
        // Redraws the set from the stored value, so the buttons agree with it however they are
        // grouped.
        radioShow(window, rows, *param, slot);
        break;
    case ControlKind::checkBox:
        bypassStore(window, &param->values[slot]);
        break;
    case ControlKind::trackbar:
    case ControlKind::upDown:
    case ControlKind::label:
    case ControlKind::groupBox:
    case ControlKind::button:
        break;
    }
    // Runs after the store because the rule reads the stored value, not the control.
    controlsApplyEnableRule(window, rows, *param, slot);
    return param;
}

// An empty list means table order. The two lists are separate because values may be stored in one
// order and fields refilled in another, as the tremolo does: depth then speed, and speed then
// depth.
void controlsReadTrackbars(HWND window, ControlTable rows, ParamList stores, ParamList refills, int slot)
{
    const bool inTableOrder = stores.empty();
    const int storeCount = static_cast<int>(inTableOrder ? rows.size() : stores.size());
    auto storedAt = [&](int i) -> const ParamRow* {
        const ParamRow* param = inTableOrder ? controlParam(rows[i]) : stores[i];
        const ControlRow* control = param ? positionControlFor(rows, *param) : nullptr;
        // In table order a row counts only if it is a trackbar and its parameter's first position
        // control, so no parameter is read twice and up-downs are left out. An explicit list may
        // name a parameter of either kind.
        if (!control || (inTableOrder && (control != &rows[i] || control->kind != ControlKind::trackbar)))
            return nullptr;
        return param;
    };
    // All positions are stored before the first field is refilled, so the fields show values
    // already stored.
    for (int i = 0; i < storeCount; ++i)
        if (const ParamRow* param = storedAt(i))
            paramStore(*param, slot, positionRead(window, *positionControlFor(rows, *param), *param));
    const bool refillInTableOrder = refills.empty();
    const int refillCount = static_cast<int>(refillInTableOrder ? rows.size() : refills.size());
    for (int i = 0; i < refillCount; ++i) {
        const ParamRow* param = refillInTableOrder ? controlParam(rows[i]) : refills[i];
        const ControlRow* field = param ? controlFor(rows, ControlKind::field, *param) : nullptr;
        // In table order a trackbar and its field name the same parameter; matching the field's
        // own row refills it once, at its place in the table.
        if (field && (!refillInTableOrder || field == &rows[i]))
            fieldFill(window, field->id, *param, slot);
    }
    // Enabling comes last and covers the parameters read above, whose values are all stored by
    // now.
    for (int i = 0; i < storeCount; ++i)
        if (const ParamRow* param = storedAt(i))
            controlsApplyEnableRule(window, rows, *param, slot);
}
