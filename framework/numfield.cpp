#include "numfield.h"

#include <commctrl.h>

#include "hostmsg.h"

namespace {
constexpr int textRoom = 64;
}

void trackbarSetUp(HWND trackbar, int minimum, int maximum, int position, bool ticks)
{
    if (!trackbar)
        return;
    SendMessageA(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    if (ticks)
        SendMessageA(trackbar, TBM_SETTICFREQ, maximum / 10, 0);
}

int16_t trackbarRead(HWND window, int trackbarId)
{
    const LRESULT position = SendDlgItemMessageA(window, trackbarId, TBM_GETPOS, 0, 0);
    if (position < INT16_MIN)
        return INT16_MIN;
    if (position > INT16_MAX)
        return INT16_MAX;
    return static_cast<int16_t>(position);
}

void fieldFill(HWND window, const FieldRow& row, int slot)
{
    char text[textRoom];
    fieldText(row.number, row.values[slot], text, sizeof text);
    SendDlgItemMessageA(window, row.editId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void fieldSetUp(HWND window, const FieldRow& row, int slot)
{
    trackbarSetUp(GetDlgItem(window, row.trackbarId), row.number.minimum, row.number.maximum, row.values[slot],
                  row.ticks);
    SendDlgItemMessageA(window, row.editId, EM_LIMITTEXT, row.textLimit, 0);
    fieldFill(window, row, slot);
}

void fieldCommitValue(HWND window, const FieldRow& row, int slot)
{
    char text[textRoom] = "";
    const int readSize = row.readSize < 1 ? 1 : (row.readSize > textRoom ? textRoom : row.readSize);
    SendDlgItemMessageA(window, row.editId, WM_GETTEXT, readSize, reinterpret_cast<LPARAM>(text));
    text[textRoom - 1] = 0;
    row.values[slot] = fieldValueFromText(row.number, text);
    fieldFill(window, row, slot);
    SendDlgItemMessageA(window, row.trackbarId, TBM_SETPOS, TRUE, row.values[slot]);
}

void fieldCommit(HWND window, const FieldRow& row, int slot)
{
    fieldCommitValue(window, row, slot);
    notifyEdit();
}

const FieldRow* fieldWithEdit(const FieldRow* rows, int count, int editId)
{
    for (int i = 0; i < count; ++i)
        if (rows[i].editId == editId)
            return &rows[i];
    return nullptr;
}

void bypassSetUp(HWND window, int16_t bypass)
{
    CheckDlgButton(window, bypassBoxId, bypass != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void bypassCommit(HWND window, int16_t* bypass)
{
    *bypass = IsDlgButtonChecked(window, bypassBoxId) == BST_CHECKED ? 1 : 0;
    notifyEdit();
}
