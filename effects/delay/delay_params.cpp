// The delay's parameter table and block formats.
#include "delay_params.h"

DelayParams delayParams;

namespace {
// The older format differs only in covering 32 slots from offset 160.
constexpr BlockFormat formats[] = {
    {"Delay 1.1", 44, currentRecordStart, delayRecordSize},
    {"TALVEN", 32, olderRecordStart, delayRecordSize},
};
}  // namespace

const ParamTable delayParamTable = {delayRows, sizeof delayRows / sizeof delayRows[0], formats,
                                    sizeof formats / sizeof formats[0], &delayPresets};
