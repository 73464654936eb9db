/*
 * Runs a setup window from a table of control rows: it creates the controls, loads them from a
 * slot's stored parameters and writes the user's changes back. setupCreateControls has to come
 * first, since the other functions find controls by id in the window; controlsSetUp then gives
 * them ranges and values. Later, controlsCommand handles fields, radio buttons and the bypass box,
 * while controlsReadTrackbars handles positions. Rows are tied to parameters by the address of the
 * ParamRow, not by name, and no values are kept here.
 */
#include "controltable.h"

#include <commctrl.h>

#include "numfield.h"
#include "windowresources.h"

namespace {

// A choice name the parameter does not have counts as 0.
int radioValue(const ControlRow& row, const ParamRow& param)
{
    const ParamChoice* choice = paramChoiceNamed(param, row.choice);
    return choice ? choice->stored : 0;
}

// Mirroring is its own inverse, so this serves for showing and for reading. In a range of 1 to
// 2000, an inverted row shows value 1 at position 2000 and reads 2000 back as 1.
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
    // The maximum goes in the low word and the minimum in the high one, so both must fit 16 bits.
    // The range precedes the position because the control holds a position to the range it has.
    SendMessageA(upDown, UDM_SETRANGE, 0, MAKELPARAM(param.number.maximum, param.number.minimum));
    SendMessageA(upDown, UDM_SETPOS, 0, MAKELPARAM(paramValue(param, slot), 0));
}

// The low word of the answer; the high word only flags a buddy text out of range.
int16_t upDownRead(HWND window, int id)
{
    // The cast restores the sign: a low word of 0xffff reads as -1.
    return static_cast<int16_t>(LOWORD(SendDlgItemMessageA(window, id, UDM_GETPOS, 0, 0)));
}

bool isPositionControl(const ControlRow& row)
{
    return row.role == ControlRole::trackbar || row.role == ControlRole::upDown;
}

// Gives a value in stored units; only trackbars can be inverted, so an up-down's position is used
// as it is.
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
    // Extra ticks are given as trackbar positions and passed on without mirroring.
    for (int tick : row.ticks)
        if (trackbar)
            SendMessageA(trackbar, TBM_SETTIC, 0, tick);
}

// The button of the stored choice, else the last of the set ("any other
// value"), checked alone.
void radioShow(HWND window, ControlTable rows, const ParamRow& param, int slot)
{
    // The first button that matches wins. The fallback is known only after the whole table is
    // seen, hence a second pass for the checking. A parameter without radio buttons changes
    // nothing.
    const int value = paramValue(param, slot);
    const ControlRow* chosen = nullptr;
    const ControlRow* last = nullptr;
    for (const ControlRow& row : rows) {
        if (row.role != ControlRole::radio || controlParam(row) != &param)
            continue;
        last = &row;
        if (!chosen && radioValue(row, param) == value)
            chosen = &row;
    }
    if (!chosen)
        chosen = last;
    // Each button is set explicitly, because separate groups keep Windows from clearing the
    // others.
    for (const ControlRow& row : rows)
        if (row.role == ControlRole::radio && controlParam(row) == &param)
            CheckDlgButton(window, row.id, &row == chosen ? BST_CHECKED : BST_UNCHECKED);
}

// Plain rows are skipped, so a label's id cannot be taken for a control that stores something.
const ControlRow* rowWithId(ControlTable rows, int id)
{
    for (const ControlRow& row : rows)
        if (row.id == id && row.role != ControlRole::plain)
            return &row;
    return nullptr;
}

// The trackbar or up-down of `param`, or null.
const ControlRow* positionControlFor(ControlTable rows, const ParamRow& param)
{
    for (const ControlRow& row : rows)
        if (isPositionControl(row) && controlParam(row) == &param)
            return &row;
    return nullptr;
}

void applyEnableRule(HWND window, const ControlRow& row, const ParamRow& by, int slot)
{
    EnableWindow(GetDlgItem(window, row.id), paramValue(by, slot) != 0);
}

}  // namespace

void setupCreateControls(HWND window, ControlTable rows)
{
    for (const ControlRow& row : rows) {
        // For a child window the menu argument carries the control id, which later GetDlgItem
        // calls rely on.
        HWND control = CreateWindowExA(row.exStyle, row.className, row.text, WS_CHILD | WS_VISIBLE | row.style,
                                       row.x, row.y, row.width, row.height, window,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.id)), moduleHandle, nullptr);
        setControlFont(control);
    }
}

// A plain row counts as having no parameter even if its param is set.
const ParamRow* controlParam(const ControlRow& row) { return row.role == ControlRole::plain ? nullptr : row.param; }

const ControlRow* controlFor(ControlTable rows, ControlRole role, const ParamRow& param)
{
    for (const ControlRow& row : rows)
        if (row.role == role && controlParam(row) == &param)
            return &row;
    return nullptr;
}

void controlsSetUp(HWND window, ControlTable rows, int slot)
{
    for (const ControlRow& row : rows) {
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
            // The limit applies to typing only; text set by the program may be longer.
            SendDlgItemMessageA(window, row.id, EM_LIMITTEXT, row.textLimit, 0);
            fieldFill(window, row.id, *param, slot);
            break;
        case ControlRole::radio:
            // Shows the whole set, so it runs once for each button in it, with the same result.
            radioShow(window, rows, *param, slot);
            break;
        case ControlRole::bypass:
            bypassSetUp(window, static_cast<int16_t>(paramValue(*param, slot)));
            break;
        case ControlRole::plain:
            break;
        }
    }
    // Reads enabledBy directly and not through controlParam, so a plain label can be greyed
    // together with the control it describes.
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

// Brings a parameter's trackbar, field and radio set in line with its stored value. Up-downs and
// the bypass box are left as they are.
void controlsShow(HWND window, ControlTable rows, const ParamRow& param, int slot)
{
    for (const ControlRow& row : rows) {
        if (controlParam(row) != &param)
            continue;
        if (row.role == ControlRole::trackbar)
            trackbarShow(window, row, param, slot);
        else if (row.role == ControlRole::field)
            fieldFill(window, row.id, param, slot);
    }
    // Outside the loop because one call covers all buttons of the set.
    radioShow(window, rows, param, slot);
}

// Tells which parameter a command would change, without touching window or values. A field counts
// only when it loses focus, so a half-typed number is not stored. Trackbars and up-downs give
// null, as they are read by controlsReadTrackbars.
const ParamRow* controlsCommandParam(ControlTable rows, int id, int code)
{
    const ControlRow* row = rowWithId(rows, id);
    const ParamRow* param = row ? controlParam(*row) : nullptr;
    if (!param)
        return nullptr;
    switch (row->role) {
    case ControlRole::field:
        return code == EN_KILLFOCUS ? param : nullptr;
    case ControlRole::radio:
        return param;
    case ControlRole::bypass:
        // controlsCommand writes the bypass through the values array, so a parameter without one
        // must be refused here.
        return param->values ? param : nullptr;
    case ControlRole::trackbar:
    case ControlRole::upDown:
    case ControlRole::plain:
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
    // Cannot be null: a parameter was found through this same lookup.
    const ControlRow& row = *rowWithId(rows, id);
    switch (row.role) {
    case ControlRole::field:
        fieldCommitValue(window, id, *param, slot);
        // The trackbar follows what was stored, not what was typed.
        if (const ControlRow* trackbar = controlFor(rows, ControlRole::trackbar, *param))
            trackbarShow(window, *trackbar, *param, slot);
        break;
    case ControlRole::radio:
        paramStore(*param, slot, radioValue(row, *param));
        radioShow(window, rows, *param, slot);
        break;
    case ControlRole::bypass:
        bypassStore(window, &param->values[slot]);
        break;
    case ControlRole::trackbar:
    case ControlRole::upDown:
    case ControlRole::plain:
        break;
    }
    // Comes after the store, since the rule reads the new value.
    controlsApplyEnableRule(window, rows, *param, slot);
    return param;
}

// Stores positions, then refills fields, then applies enable rules, each as a full pass, so fields
// and rules see all the new values. An empty list means table order. It stores each position it
// covers, moved or not.
void controlsReadTrackbars(HWND window, ControlTable rows, ParamList stores, ParamList refills, int slot)
{
    const bool inTableOrder = stores.empty();
    const int storeCount = static_cast<int>(inTableOrder ? rows.size() : stores.size());
    auto storedAt = [&](int i) -> const ParamRow* {
        const ParamRow* param = inTableOrder ? controlParam(rows[i]) : stores[i];
        const ControlRow* control = param ? positionControlFor(rows, *param) : nullptr;
        // In table order a parameter comes up once per row, for instance for its trackbar and its
        // field; only the trackbar's own row passes, so it is stored once. Up-downs are stored
        // only when an explicit list names their parameter.
        if (!control || (inTableOrder && (control != &rows[i] || control->role != ControlRole::trackbar)))
            return nullptr;
        return param;
    };
    for (int i = 0; i < storeCount; ++i)
        if (const ParamRow* param = storedAt(i))
            paramStore(*param, slot, positionRead(window, *positionControlFor(rows, *param), *param));
    const bool refillInTableOrder = refills.empty();
    const int refillCount = static_cast<int>(refillInTableOrder ? rows.size() : refills.size());
    for (int i = 0; i < refillCount; ++i) {
        const ParamRow* param = refillInTableOrder ? controlParam(rows[i]) : refills[i];
        const ControlRow* field = param ? controlFor(rows, ControlRole::field, *param) : nullptr;
        // In table order the field is refilled at its own row and not again at its trackbar's.
        if (field && (!refillInTableOrder || field == &rows[i]))
            fieldFill(window, field->id, *param, slot);
    }
    for (int i = 0; i < storeCount; ++i)
        if (const ParamRow* param = storedAt(i))
            controlsApplyEnableRule(window, rows, *param, slot);
}
