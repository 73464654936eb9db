// A plug-in whose block tag fxrack has no parameter names for.
#include "effecthooks.h"
#include "effectparams.h"

int16_t testSpeed[44];
int16_t testBypass[44];

namespace {
constexpr ParamRow rows[] = {
    {.name = "testSpeed", .unit = "Hz", .values = testSpeed, .recordOffset = 0, .defaultValue = 500,
     .number = hundredthsField(1, 5000)},
    {.name = "bypass", .values = testBypass, .recordOffset = 2, .number = integerField(0, 1),
     .choices = offOnChoices, .choiceCount = 2},
};
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 4}};
const ParamTable table = {rows, 2, formats, 1};
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Test Effect",
    .params = &table,
};
