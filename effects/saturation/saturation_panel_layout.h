// The saturation panel's face as data: where its three sliders travel, where
// its six lamps lie and what they stand for, where the LED meter is. Plain
// data, read by the plug-in's window and by the LV2 UI.
#pragma once

#include "effectparams.h"
#include "saturation_params.h"

// An inclusive rectangle of client pixels.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// ---- sliders: a thumb travels 200 pixels down a column 22 wide, from the
// top of the parameter's range at 31 to its bottom at 231.

constexpr int columnWidth = 22;
constexpr int columnTop = 31, columnHeight = 269;  // the column redrawn by a drag, to the face's bottom
constexpr int thumbHeight = 38;
constexpr int travelTop = 31, travelBottom = 231;
constexpr int travel = travelBottom - travelTop;

struct Slider {
    const ParamRow* param = nullptr;
    int columnX = 0;
};

// In hit-test order.
constexpr Slider sliders[] = {
    {.param = &satThresholdParam, .columnX = 149},
    {.param = &satDriveParam, .columnX = 199},
    {.param = &outVolumeParam, .columnX = 429},
};
constexpr int sliderCount = sizeof sliders / sizeof sliders[0];

constexpr int rangeOf(const Slider& s) { return s.param->number.maximum - s.param->number.minimum; }
// Stored units a pixel of travel stands for.
constexpr int unitsPerPixel(const Slider& s) { return rangeOf(s) / travel; }

constexpr bool travelsInWholeUnits()
{
    for (const Slider& s : sliders)
        if (unitsPerPixel(s) < 1 || unitsPerPixel(s) * travel != rangeOf(s))
            return false;
    return true;
}
static_assert(travelsInWholeUnits(), "a slider's range must be a whole number of units per pixel of travel");

inline int distanceFromTop(const Slider& s, int value) { return s.param->number.maximum - heldTo(value, *s.param); }

// The thumb's top edge for a stored value, truncated to a whole pixel.
inline int thumbTopFor(const Slider& s, int value)
{
    return travelTop + distanceFromTop(s, value) / unitsPerPixel(s);
}

// The column, from the thumb's unrounded top edge to 38 below it, bounds
// included.
inline bool thumbHitFor(const Slider& s, int value, int x, int y)
{
    if (x < s.columnX || x > s.columnX + columnWidth)
        return false;
    const int units = unitsPerPixel(s), distance = distanceFromTop(s, value);
    return units * (y - travelTop) >= distance && units * (y - travelTop - thumbHeight) <= distance;
}

// ---- lamps

enum class LampRole {
    choice,  // lit while its parameter holds the choice; a press selects it
    toggle,  // lit while its parameter is on; a press toggles it
    power,   // lit except while pressed; a release closes the window
};

struct Lamp {
    LampRole role = LampRole::choice;
    int x = 0, y = 0;        // the 15 × 15 picture's top-left corner
    Box hot;
    const ParamRow* param = nullptr;
    const char* choice = nullptr;
};

// In hit-test order, after the sliders.
constexpr Lamp lamps[] = {
    {.x = 291, .y = 41, .hot = {290, 40, 350, 57}, .param = &satTypeParam, .choice = "tape"},
    {.x = 291, .y = 71, .hot = {290, 70, 350, 87}, .param = &satTypeParam, .choice = "tube"},
    {.x = 78, .y = 50, .hot = {77, 49, 94, 76}, .param = &meterPointParam, .choice = "input"},
    {.x = 78, .y = 225, .hot = {77, 224, 94, 249}, .param = &meterPointParam, .choice = "output"},
    {.role = LampRole::toggle, .x = 291, .y = 143, .hot = {290, 142, 365, 159}, .param = &satBypassParam},
    {.role = LampRole::power, .x = 291, .y = 203, .hot = {290, 202, 365, 219}},
};
constexpr int lampSize = 15;

// The stored value of a lamp's choice.
inline int choiceCode(const ParamRow& param, const char* name)
{
    const ParamChoice* choice = paramChoiceNamed(param, name);
    return choice ? choice->stored : param.number.minimum;
}
inline constexpr const Lamp& powerLamp = lamps[5];
static_assert(powerLamp.role == LampRole::power);

// The LED meter's place on the face: the left column, then the right one.
constexpr int meterX = 48, meterY = 50, meterWidth = 24, meterHeight = 200;
constexpr int meterColumnWidth = 12;
