/*
 * Answers questions about a table of control rows without touching a window: which row edits a
 * parameter, where a trackbar stands and has its ticks, and which radio button is checked.
 * Parameters are matched by address, so a row and a caller must refer to the same ParamRow object,
 * not to equal copies.
 */
#include "controltable.h"

const ParamRow* controlParam(const ControlRow& row)
{
    switch (row.kind) {
    case ControlKind::label:
    case ControlKind::groupBox:
    case ControlKind::button:
        return nullptr;
    case ControlKind::trackbar:
    case ControlKind::upDown:
    case ControlKind::field:
    case ControlKind::radio:
    case ControlKind::checkBox:
        break;
    }
    // Still null if such a row names no parameter.
    return row.param;
}

const ControlRow* controlFor(ControlTable rows, ControlKind kind, const ParamRow& param)
{
    for (const ControlRow& row : rows)
        if (row.kind == kind && controlParam(row) == &param)
            return &row;
    return nullptr;
}

bool isPositionControl(const ControlRow& row)
{
    return row.kind == ControlKind::trackbar || row.kind == ControlKind::upDown;
}

const ControlRow* positionControlFor(ControlTable rows, const ParamRow& param)
{
    for (const ControlRow& row : rows)
        if (isPositionControl(row) && controlParam(row) == &param)
            return &row;
    return nullptr;
}

int trackbarPosition(const ControlRow& row, const ParamRow& param, int value)
{
    // The mirroring undoes itself, so one function serves both directions: in a range of 0 to
    // 1000, 300 becomes 700 and 700 becomes 300.
    return row.inverted ? param.number.maximum + param.number.minimum - value : value;
}

int trackbarTicks(const ControlRow& row, const ParamRow& param, int* ticks, int capacity)
{
    int count = 0;
    auto add = [&](int position) {
        if (count < capacity)
            ticks[count++] = position;
    };
    const int minimum = param.number.minimum, maximum = param.number.maximum;
    add(minimum);
    // A maximum below 10 gives a step of 0, which would never end the loop. A range of 1 to 2000
    // ticks at 1, 201, 401 and so on to 1801, then 2000.
    const int every = row.tickEveryTenth ? maximum / 10 : 0;
    if (every > 0)
        for (int t = minimum + every; t < maximum; t += every)
            add(t);
    for (int t : row.ticks)
        if (t > minimum && t < maximum)
            add(t);
    add(maximum);
    return count;
}

int trackbarPageSize(const ParamRow& param)
{
    const int page = (param.number.maximum - param.number.minimum) / 5;
    return page > 0 ? page : 1;
}

int radioValue(const ControlRow& row, const ParamRow& param)
{
    const ParamChoice* choice = paramChoiceNamed(param, row.choice);
    return choice ? choice->stored : 0;
}

const ControlRow* radioChosen(ControlTable rows, const ParamRow& param, int value)
{
    const ControlRow* last = nullptr;
    for (const ControlRow& row : rows) {
        if (row.kind != ControlKind::radio || controlParam(row) != &param)
            continue;
        if (radioValue(row, param) == value)
            return &row;
        last = &row;
    }
    return last;
}
