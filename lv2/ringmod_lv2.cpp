#include "lv2effect.h"

namespace {
// The carrier's phase depends on all three.
const char* const continuous[] = {"ringFreq", "lfoSpeed", "lfoDepth", nullptr};
}

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:ringmod",
    .bundle = "fxsuite-ringmod",
    .pluginClass = "lv2:ModulatorPlugin",
    .description = "A sine carrier, optionally swept by a sine LFO, multiplied into the signal and mixed with it.",
    .fadesSettings = true,
    .continuousRows = continuous,
};
