/*
 * Turns presses, drags, wheel turns, keys and port events into new stored values, and works out
 * what each control shows from them. User input that sets a value ends in store(), which clamps
 * it, writes the port, refreshes the fields and marks the state changed. A port event updates the
 * same state without writing back to the host. uiStart must come first, because the lookups go
 * through the rows and params it sets. Rows are identified by their index in ui.rows, which focus,
 * dragging and fieldText share.
 */
#include "ui_controls.h"

#include <cstring>

#include "lv2effect.h"
#include "numfield_text.h"

namespace {

// A trackbar's channel ends this far inside its rectangle, where the thumb's
// centre stops; the thumb is 11 pixels along the channel, 19 across a
// horizontal one (ticks above, the thumb pointing up to them) and 21 across
// a vertical one (ticks on both sides), its centre line 20 pixels inside the
// rectangle's top or left edge, as the system draws them at our sizes.
constexpr int channelInset = 13;
// The half sizes leave out the centre pixel: 2 * 5 + 1 = 11 along the channel, 2 * 9 + 1 = 19 and
// 2 * 10 + 1 = 21 across it.
constexpr int thumbHalfLength = 5;
constexpr int horizontalThumbHalfWidth = 9;
constexpr int verticalThumbHalfWidth = 10;
constexpr int acrossInset = 20;
constexpr int upDownMinimumWidth = 16;

// The index is a pointer difference, so the row must be the element of ui.rows itself and not a
// copy.
int rowIndex(const UiControls& ui, const ControlRow& row) { return static_cast<int>(&row - ui.rows.data()); }

// The effect's table holds copies of the rows the controls point at: the
// same parameter by name, which is also its port's symbol.
int paramIndex(const UiControls& ui, const ParamRow& param)
{
    // Rows past maxUiParams have no slot in stored, so they count as not found.
    for (int r = 0; r < ui.params->rowCount && r < maxUiParams; ++r)
        if (std::strcmp(ui.params->rows[r].name, param.name) == 0)
            return r;
    return -1;
}

// The right and bottom edges are outside: x = 10 with width 16 takes 10 to 25. Going through
// uiRect makes a widened up-down answer over its full width.
bool inside(const ControlRow& row, int x, int y)
{
    const UiRect r = uiRect(row);
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

int clamped(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Takes keyboard focus on a press, as the system's controls of these kinds do.
bool takesFocus(const ControlRow& row)
{
    switch (row.kind) {
    case ControlKind::label:
    case ControlKind::groupBox:
    case ControlKind::upDown:
        return false;
    case ControlKind::button:
    case ControlKind::trackbar:
    case ControlKind::field:
    case ControlKind::radio:
    case ControlKind::checkBox:
        break;
    }
    return true;
}

// Replaces whatever the field held, including text typed but not yet stored. A row without a
// parameter keeps its text.
void fillField(UiControls& ui, const ControlRow& row)
{
    if (const ParamRow* param = uiParam(ui, row))
        fieldText(param->number, uiStored(ui, *param), ui.fieldText[rowIndex(ui, row)], uiFieldTextSize);
}

// More than one field may show the same parameter, and their rows may point at different copies of
// it, so table indices are compared and not addresses.
void fillFieldsOf(UiControls& ui, const ParamRow& param)
{
    const int index = paramIndex(ui, param);
    for (const ControlRow& row : ui.rows) {
        const ParamRow* shown = row.kind == ControlKind::field ? uiParam(ui, row) : nullptr;
        if (shown && paramIndex(ui, *shown) == index)
            fillField(ui, row);
    }
}

// Stores a value held to the parameter's range, tells the plug-in through
// the port and shows it everywhere.
void store(UiControls& ui, const ParamRow& param, int value)
{
    value = clamped(value, param.number.minimum, param.number.maximum);
    // The index is used unchecked, so callers pass only parameters that uiParam has returned.
    const int index = paramIndex(ui, param);
    ui.stored[index] = static_cast<int16_t>(value);
    // The port is written even when the value is the same as before. Without a write function the
    // value is still stored and shown.
    if (ui.write)
        ui.write(ui.host, lv2ParamPort(*ui.params, index), lv2PortFromStored(param, value));
    fillFieldsOf(ui, param);
    ui.changed = true;
}

// A field stores its text as the setup window's field does when it loses the focus.
void commitField(UiControls& ui, const ControlRow& row)
{
    const ParamRow* param = uiParam(ui, row);
    if (!param)
        return;
    // store() fills the field again, so the typed text is replaced by the stored value as
    // fieldText writes it.
    store(ui, *param, fieldValueFromText(param->number, ui.fieldText[rowIndex(ui, row)]));
}

void setFocus(UiControls& ui, int to)
{
    if (to == ui.focus)
        return;
    // Leaving a field is what stores its text. A press on the field that already has the focus
    // returns above and stores nothing.
    if (ui.focus >= 0 && ui.rows[ui.focus].kind == ControlKind::field)
        commitField(ui, ui.rows[ui.focus]);
    ui.focus = to;
    ui.changed = true;
}

void setPosition(UiControls& ui, const ControlRow& row, int position)
{
    const ParamRow* param = uiParam(ui, row);
    if (!param)
        return;
    position = clamped(position, param->number.minimum, param->number.maximum);
    // uiPosition uses the same trackbarPosition to go from value to position, so the code relies
    // on that mapping undoing itself.
    store(ui, *param, row.kind == ControlKind::trackbar ? trackbarPosition(row, *param, position) : position);
}

// The way back from uiTrackbarAt, rounded to the nearest position by adding half the divisor. With
// a range of 0 to 100 over 200 pixels, offset 51 gives (5100 + 100) / 200 = 26.
int positionAt(const UiControls& ui, const ControlRow& row, int along)
{
    const ParamRow& param = *uiParam(ui, row);
    const TrackbarGeometry g = uiTrackbarGeometry(ui, row);
    const int pixels = g.channelEnd - g.channelStart - 1;
    const int range = param.number.maximum - param.number.minimum;
    // A channel with no length has one position to offer, and the division below would be by zero.
    if (pixels <= 0)
        return param.number.minimum;
    const int offset = clamped(along - g.channelStart, 0, pixels);
    return param.number.minimum + (offset * range + pixels / 2) / pixels;
}

// A radio stores its own value, even if it is already chosen; a check box flips between 0 and 1.
// Other kinds do nothing.
void activate(UiControls& ui, const ControlRow& row)
{
    const ParamRow* param = uiParam(ui, row);
    if (row.kind == ControlKind::radio && param)
        store(ui, *param, radioValue(row, *param));
    else if (row.kind == ControlKind::checkBox && param)
        store(ui, *param, uiStored(ui, *param) ? 0 : 1);
}

// The next enabled tab stop after (or before) the focus, wrapping.
int nextTabStop(const UiControls& ui, int step)
{
    const int count = static_cast<int>(ui.rows.size());
    // Without a focus the search starts just outside the table, so the first step lands on row 0
    // going forward or on the last row going back.
    int at = ui.focus < 0 ? (step > 0 ? -1 : count) : ui.focus;
    for (int i = 0; i < count; ++i) {
        // Adding count keeps the sum from going negative before the remainder. After count steps
        // each row has been tried once, and if none qualifies the focus stays where it was.
        at = (at + step + count) % count;
        const ControlRow& row = ui.rows[at];
        if (hasStyle(row.style, ControlStyle::tabStop) && takesFocus(row) && uiEnabled(ui, row))
            return at;
    }
    return ui.focus;
}

const ControlRow* rowAt(const UiControls& ui, int x, int y)
{
    // The last made is on top; frames come after what they frame, so they are passed over.
    for (size_t i = ui.rows.size(); i-- > 0;) {
        const ControlRow& row = ui.rows[i];
        if (row.kind != ControlKind::groupBox && row.kind != ControlKind::label && inside(row, x, y))
            return &row;
    }
    return nullptr;
}

// Steps from the current position; setPosition clamps the result, so a step past either end stops
// at the limit.
void stepPosition(UiControls& ui, const ControlRow& row, int by) { setPosition(ui, row, uiPosition(ui, row) + by); }

}  // namespace

void uiStart(UiControls& ui, ControlTable rows, const ParamTable& params)
{
    // fieldText has one slot per row up to maxUiControls, so rows beyond that are cut off here and
    // later row indices stay in bounds.
    ui.rows = rows.size() <= maxUiControls ? rows : rows.first(maxUiControls);
    // Only the address is kept, so the table must outlive ui.
    ui.params = &params;
    for (int r = 0; r < params.rowCount && r < maxUiParams; ++r)
        ui.stored[r] = params.rows[r].defaultValue;
    // Comes after the defaults are in place, because fillField prints from stored.
    for (const ControlRow& row : ui.rows)
        if (row.kind == ControlKind::field)
            fillField(ui, row);
    ui.changed = true;
}

void uiPortEvent(UiControls& ui, uint32_t port, float value)
{
    const int r = lv2RowOfPort(*ui.params, port);
    if (r < 0 || r >= maxUiParams)
        return;
    const ParamRow& param = ui.params->rows[r];
    const int stored = lv2StoredFromPort(param, value);
    // An equal value stops here, so a host sending back what was just written does not wipe text
    // being typed into a field or cause a redraw.
    if (stored == ui.stored[r])
        return;
    ui.stored[r] = static_cast<int16_t>(stored);
    fillFieldsOf(ui, param);
    ui.changed = true;
}

// Null for a row without a parameter and also for one whose parameter has no slot in stored. A
// result that is not null can therefore go to uiStored and store() without a further check.
const ParamRow* uiParam(const UiControls& ui, const ControlRow& row)
{
    const ParamRow* param = controlParam(row);
    return param && paramIndex(ui, *param) >= 0 ? param : nullptr;
}

// Takes only parameters found in the table, such as those uiParam returns; the index is not
// checked.
int uiStored(const UiControls& ui, const ParamRow& param) { return ui.stored[paramIndex(ui, param)]; }

bool uiEnabled(const UiControls& ui, const ControlRow& row)
{
    const int by = row.enabledBy ? paramIndex(ui, *row.enabledBy) : -1;
    // A row that no parameter governs, or whose governing parameter is not in the table, counts as
    // enabled.
    return by < 0 || controlEnabledBy(ui.stored[by]);
}

int uiPosition(const UiControls& ui, const ControlRow& row)
{
    const ParamRow* param = uiParam(ui, row);
    if (!param)
        return 0;
    const int value = uiStored(ui, *param);
    return row.kind == ControlKind::trackbar ? trackbarPosition(row, *param, value) : value;
}

bool uiChecked(const UiControls& ui, const ControlRow& row)
{
    const ParamRow* param = uiParam(ui, row);
    if (!param)
        return false;
    if (row.kind == ControlKind::checkBox)
        return uiStored(ui, *param) != 0;
    // Compared by address: the row is checked only if radioChosen picks this very element of
    // ui.rows.
    return row.kind == ControlKind::radio && radioChosen(ui.rows, *param, uiStored(ui, *param)) == &row;
}

TrackbarGeometry uiTrackbarGeometry(const UiControls& ui, const ControlRow& row)
{
    TrackbarGeometry g{};
    g.vertical = hasStyle(row.style, ControlStyle::vertical);
    const int origin = g.vertical ? row.y : row.x;
    const int length = g.vertical ? row.height : row.width;
    g.channelStart = origin + channelInset;
    g.channelEnd = origin + length - channelInset;
    // A control shorter than both insets would end before it starts: length 20 gives 13 and 7 from
    // its origin. Collapsing it to 13 and 13 makes uiTrackbarAt answer the start and positionAt
    // the minimum.
    if (g.channelEnd < g.channelStart)
        g.channelEnd = g.channelStart;
    g.across = (g.vertical ? row.x : row.y) + acrossInset;
    g.thumbHalfLength = thumbHalfLength;
    g.thumbHalfWidth = g.vertical ? verticalThumbHalfWidth : horizontalThumbHalfWidth;
    const ParamRow* param = uiParam(ui, row);
    // Set last, because uiTrackbarAt reads the channel ends from g.
    g.thumbCentre = param ? uiTrackbarAt(g, *param, uiPosition(ui, row)) : g.channelStart;
    return g;
}

// As the system places them: the range spread over one pixel less than the
// channel, truncated.
int uiTrackbarAt(const TrackbarGeometry& g, const ParamRow& param, int position)
{
    const int range = param.number.maximum - param.number.minimum;
    const int pixels = g.channelEnd - g.channelStart - 1;
    const int offset = clamped(position, param.number.minimum, param.number.maximum) - param.number.minimum;
    // For a channel from 113 to 287 and a range of 0 to 100, position 50 gives 50 * 173 / 100 =
    // 86, so the thumb's centre is at 199.
    return g.channelStart + (range > 0 && pixels > 0 ? offset * pixels / range : 0);
}

void uiPress(UiControls& ui, int x, int y)
{
    const ControlRow* row = rowAt(ui, x, y);
    if (!row || !uiEnabled(ui, *row))
        return;
    // The focus moves before the control acts, so a field being edited stores its text first. If
    // it shows the same parameter as a pressed trackbar, the page step then starts from the typed
    // value.
    if (takesFocus(*row))
        setFocus(ui, rowIndex(ui, *row));
    switch (row->kind) {
    case ControlKind::trackbar: {
        const TrackbarGeometry g = uiTrackbarGeometry(ui, *row);
        const int along = g.vertical ? y : x;
        if (along >= g.thumbCentre - g.thumbHalfLength && along <= g.thumbCentre + g.thumbHalfLength) {
            ui.dragging = rowIndex(ui, *row);
            // Keeps the thumb from jumping to the pointer: taken 3 pixels past its centre, it
            // stays 3 pixels behind for the whole drag.
            ui.dragGrip = along - g.thumbCentre;
        } else {
            // A press beside the thumb moves it a page toward the press.
            stepPosition(ui, *row, along < g.thumbCentre ? -trackbarPageSize(*uiParam(ui, *row)) : trackbarPageSize(*uiParam(ui, *row)));
        }
        break;
    }
    case ControlKind::upDown: {
        // The upper arrow counts up; the field shows the value.
        stepPosition(ui, *row, y < row->y + row->height / 2 ? 1 : -1);
        break;
    }
    case ControlKind::radio:
    case ControlKind::checkBox:
        activate(ui, *row);
        break;
    case ControlKind::field:
    case ControlKind::button:
    case ControlKind::label:
    case ControlKind::groupBox:
        break;
    }
}

void uiDrag(UiControls& ui, int x, int y)
{
    if (ui.dragging < 0)
        return;
    const ControlRow& row = ui.rows[ui.dragging];
    const TrackbarGeometry g = uiTrackbarGeometry(ui, row);
    // The pointer may leave the control during a drag; positionAt holds it to the channel's ends.
    const int position = positionAt(ui, row, (g.vertical ? y : x) - ui.dragGrip);
    // Only a new position is stored, since each store writes the port.
    if (position != uiPosition(ui, row))
        setPosition(ui, row, position);
}

// Nothing is left to store, because uiDrag stored each step as it came.
void uiRelease(UiControls& ui) { ui.dragging = -1; }

void uiWheel(UiControls& ui, int x, int y, int notches)
{
    const ControlRow* row = rowAt(ui, x, y);
    if (!row || !uiEnabled(ui, *row) || !isPositionControl(*row))
        return;
    // Away from the user is a line up: toward the trackbar's start, up an up-down.
    stepPosition(ui, *row, row->kind == ControlKind::trackbar ? -notches : notches);
}

void uiKey(UiControls& ui, UiKey key, const char* typed)
{
    // Handled before the checks on the focus, so Tab also works when no row has it and can leave a
    // row that has become disabled.
    if (key == UiKey::tab || key == UiKey::backTab) {
        setFocus(ui, nextTabStop(ui, key == UiKey::tab ? 1 : -1));
        return;
    }
    if (ui.focus < 0)
        return;
    const ControlRow& row = ui.rows[ui.focus];
    if (!uiEnabled(ui, row))
        return;
    const ParamRow* param = uiParam(ui, row);
    switch (row.kind) {
    // Typing changes only fieldText; the parameter gets its value on Enter or when the focus moves
    // on.
    case ControlKind::field: {
        char* text = ui.fieldText[ui.focus];
        const size_t length = std::strlen(text);
        // A row's own limit counts from 1 to 23; otherwise 23 characters fit, with the last byte
        // kept for the terminator.
        const size_t limit = row.textLimit > 0 && row.textLimit < uiFieldTextSize ? row.textLimit : uiFieldTextSize - 1;
        if (key == UiKey::enter) {
            commitField(ui, row);
        } else if (key == UiKey::backspace) {
            if (length > 0)
                text[length - 1] = '\0';
        } else if (typed && *typed && length + std::strlen(typed) <= limit) {
            // Text that would pass the limit is dropped whole, not cut to fit.
            std::strcat(text, typed);
        }
        ui.changed = true;
        break;
    }
    case ControlKind::trackbar: {
        // The 1 for a row without a parameter has no effect, since setPosition ignores such a row.
        const int page = param ? trackbarPageSize(*param) : 1;
        switch (key) {
        case UiKey::left:
        case UiKey::up:
            stepPosition(ui, row, -trackbarLineSize);
            break;
        case UiKey::right:
        case UiKey::down:
            stepPosition(ui, row, trackbarLineSize);
            break;
        case UiKey::pageUp:
            stepPosition(ui, row, -page);
            break;
        case UiKey::pageDown:
            stepPosition(ui, row, page);
            break;
        // Home and End set positions, not stored values; setPosition converts them as it does for
        // a drag.
        case UiKey::home:
            if (param)
                setPosition(ui, row, param->number.minimum);
            break;
        case UiKey::end:
            if (param)
                setPosition(ui, row, param->number.maximum);
            break;
        default:
            break;
        }
        break;
    }
    case ControlKind::radio:
    case ControlKind::checkBox:
        if (key == UiKey::space)
            activate(ui, row);
        break;
    case ControlKind::upDown:
    case ControlKind::button:
    case ControlKind::label:
    case ControlKind::groupBox:
        break;
    }
}

UiRect uiRect(const ControlRow& row)
{
    // Only the width grows, and the left edge stays: 10 wide at x = 100 becomes 100 to 115.
    const bool narrowUpDown = row.kind == ControlKind::upDown && row.width < upDownMinimumWidth;
    return {row.x, row.y, narrowUpDown ? upDownMinimumWidth : row.width, row.height};
}

const char* uiKindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::label:
        return "label";
    case ControlKind::groupBox:
        return "groupbox";
    case ControlKind::button:
        return "button";
    case ControlKind::trackbar:
        return "trackbar";
    case ControlKind::upDown:
        return "updown";
    case ControlKind::field:
        return "field";
    case ControlKind::radio:
        return "radio";
    case ControlKind::checkBox:
        return "checkbox";
    }
    return "?";
}

void uiWriteControlList(const UiControls& ui, FILE* out)
{
    for (const ControlRow& row : ui.rows) {
        const UiRect r = uiRect(row);
        std::fprintf(out, "%s %d %d %d %d %d ", uiKindName(row.kind), r.x, r.y, r.width, r.height,
                     uiEnabled(ui, row) ? 1 : 0);
        switch (row.kind) {
        case ControlKind::trackbar:
        case ControlKind::upDown:
            std::fprintf(out, "%d", uiPosition(ui, row));
            break;
        case ControlKind::radio:
        case ControlKind::checkBox:
            std::fprintf(out, "%d", uiChecked(ui, row) ? 1 : 0);
            break;
        case ControlKind::field:
        case ControlKind::button:
        case ControlKind::label:
        case ControlKind::groupBox:
            std::fprintf(out, "-");
            break;
        }
        // A null text is printed as an empty string, since %s needs a real one. The text comes
        // last on the line, so spaces in it do not shift the other columns.
        const char* text = row.kind == ControlKind::field ? ui.fieldText[rowIndex(ui, row)] : row.text;
        std::fprintf(out, " %s\n", text ? text : "");
    }
    std::fflush(out);
}
