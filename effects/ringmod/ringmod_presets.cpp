// Settings of the ring modulator to start from.
#include "ringmod_params.h"

namespace {
// Values are in the units shown to the user, not the stored ones: warble's lfoSpeed=6 and
// lfoDepth=40 are 600 and 400 stored, sweeping its 400 Hz carrier between 240 and 560 Hz.
constexpr ParamPreset rows[] = {
    {.name = "robot", .settings = "ringFreq=60 ringDepth=100 lfoSpeed=0.5 lfoDepth=0"},
    {.name = "bell", .settings = "ringFreq=1250 ringDepth=70 lfoSpeed=0.5 lfoDepth=0"},
    {.name = "warble", .settings = "ringFreq=400 ringDepth=60 lfoSpeed=6 lfoDepth=40"},
    {.name = "slow-sweep", .settings = "ringFreq=800 ringDepth=80 lfoSpeed=0.25 lfoDepth=90"},
    {.name = "shimmer", .settings = "ringFreq=2500 ringDepth=20 lfoSpeed=0.5 lfoDepth=10"},
};
}  // namespace

const ParamPresets ringmodPresets = {rows, sizeof rows / sizeof rows[0]};
