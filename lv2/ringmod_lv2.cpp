#include "lv2effect.h"

namespace {
// The carrier's phase depends on all three.
const char* const continuous[] = {"ringFreq", "lfoSpeed", "lfoDepth", nullptr};
}

const Lv2Effect lv2Effect = {
    .fadesSettings = true,
    .continuousRows = continuous,
};
