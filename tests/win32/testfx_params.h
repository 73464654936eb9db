// The test plug-in's two parameters, which its effect and its window share.
#pragma once

#include <cstdint>

#include "effectparams.h"
#include "slots.h"

extern int16_t testSpeed[slotCount];
extern int16_t testBypass[slotCount];

inline constexpr ParamRow testSpeedParam{
    .name = "testSpeed", .unit = "Hz", .values = testSpeed, .recordOffset = 0, .defaultValue = 500,
    .number = hundredthsField(1, 5000)};
inline constexpr ParamRow testBypassParam{
    .name = "bypass", .values = testBypass, .recordOffset = 2, .number = integerField(0, 1),
    .choices = offOnChoices, .choiceCount = 2};
