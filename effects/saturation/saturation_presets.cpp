// Settings of the saturation to start from.
#include "saturation_params.h"

namespace {
// Values are in typed units, not stored ones: satThreshold=-12 is -12 dB, stored as -120.
constexpr ParamPreset rows[] = {
    {.name = "warm-tape", .settings = "satType=tape satThreshold=-12 satDrive=40 outVolume=0"},
    {.name = "gentle-limit", .settings = "satType=tape satThreshold=-3 satDrive=10 outVolume=0"},
    {.name = "hot-tube", .settings = "satType=tube satThreshold=-18 satDrive=80 outVolume=-3"},
    {.name = "crush", .settings = "satType=tape satThreshold=-30 satDrive=100 outVolume=-6"},
};
}  // namespace

// The count follows the array, so added rows need no change here.
const ParamPresets saturationPresets = {rows, sizeof rows / sizeof rows[0]};
