/*
 * Moves numeric parameters between the controls of a setup window and their stored values through
 * Win32 messages. An edit goes from field text through fieldValueFromText to paramStore and then
 * back through fieldFill, so the field ends up showing the value as stored. No state is kept here.
 */
#include "numfield.h"

#include <commctrl.h>

#include <vector>

namespace {
constexpr int textRoom = 64;
}

void trackbarSetUp(HWND trackbar, int minimum, int maximum, int position, bool tickEveryTenth)
{
    if (!trackbar)
        return;
    // The range goes first because a trackbar holds a new position to its current range.
    // MAKELPARAM keeps 16 bits of each bound.
    SendMessageA(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    if (tickEveryTenth)
        SendMessageA(trackbar, TBM_SETTICFREQ, maximum / 10, 0);
}

int16_t trackbarRead(HWND window, int trackbarId)
{
    // The position is wider than the stored type, so it is held to the limits: 40000 becomes
    // 32767, where a bare cast would give -25536.
    const LRESULT position = SendDlgItemMessageA(window, trackbarId, TBM_GETPOS, 0, 0);
    if (position < INT16_MIN)
        return INT16_MIN;
    if (position > INT16_MAX)
        return INT16_MAX;
    return static_cast<int16_t>(position);
}

void fieldFill(HWND window, int editId, const ParamRow& param, int slot)
{
    char text[textRoom];
    fieldText(param.number, paramValue(param, slot), text, sizeof text);
    SendDlgItemMessageA(window, editId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// The whole text is read: the text limit holds only what is typed, and a
// pasted or programmatically set longer text cut at a fixed size would be
// read as another number ("25000" as 2500).
void fieldCommitValue(HWND window, int editId, const ParamRow& param, int slot)
{
    HWND edit = GetDlgItem(window, editId);
    const int length = edit ? GetWindowTextLengthA(edit) : 0;
    // One element more than the text leaves room for the terminator, and keeps data() a valid
    // string when the control is missing.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, 0);
    if (edit)
        GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
    text.back() = 0;
    paramStore(param, slot, fieldValueFromText(param.number, text.data()));
    fieldFill(window, editId, param, slot);
}

void bypassSetUp(HWND window, int16_t bypass)
{
    CheckDlgButton(window, bypassBoxId, bypass != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void bypassStore(HWND window, int16_t* bypass)
{
    *bypass = IsDlgButtonChecked(window, bypassBoxId) == BST_CHECKED ? 1 : 0;
}
