// The names of the ring modulator effect.
#pragma once

#include "effectidentity.h"

// Gives the display name, LV2 identifiers and description of the effect, which effectHooks passes
// to the framework by address.
inline constexpr EffectIdentity ringmodIdentity = {
    .displayName = "Ring Modulator",
    .lv2Uri = "urn:fxsuite:ringmod",
    .lv2Bundle = "fxsuite-ringmod",
    .lv2Class = "lv2:ModulatorPlugin",
    .description = "A sine carrier, optionally swept by a sine LFO, multiplied into the signal and mixed with it.",
};
