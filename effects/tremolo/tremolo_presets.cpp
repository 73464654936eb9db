// Settings of the tremolo/autopan to start from.
#include "tremolo_params.h"

namespace {
// Values are in the units of the labels, not as stored: modSpeed=0.25 stands for 25 hundredths of
// a hertz, modDepth=80 for 800 tenths of a percent. No preset mentions bypass.
constexpr ParamPreset rows[] = {
    {.name = "gentle-tremolo", .settings = "modFunction=sine modMode=tremolo modSpeed=4 modDepth=40"},
    {.name = "chop", .settings = "modFunction=square modMode=tremolo modSpeed=8 modDepth=100"},
    {.name = "pulse", .settings = "modFunction=triangle modMode=tremolo modSpeed=6 modDepth=70"},
    {.name = "slow-pan", .settings = "modFunction=sine modMode=autopan modSpeed=0.25 modDepth=80"},
    {.name = "ping-pong", .settings = "modFunction=square modMode=autopan modSpeed=2 modDepth=100"},
};
}  // namespace

const ParamPresets tremoloPresets = {rows, sizeof rows / sizeof rows[0]};
