// The names of the delay/filter/gate effect.
#pragma once

#include "effectidentity.h"

// Being inline, this is one object in every file that includes it, so its address in effectHooks
// identifies it everywhere.
inline constexpr EffectIdentity delayIdentity = {
    .displayName = "Delay/Filter/Gate",
    .lv2Uri = "urn:fxsuite:delay",
    .lv2Bundle = "fxsuite-delay",
    .lv2Class = "lv2:DelayPlugin",
    .description = "A stereo delay of up to 2.5 s with a 12 dB/octave filter in its feedback loop and a level-triggered gate.",
};
