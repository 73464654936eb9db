// The names of the saturation effect.
#pragma once

#include "effectidentity.h"

// Gives the display name, LV2 identifiers and description of the effect, which effectHooks passes
// to the framework by address.
inline constexpr EffectIdentity saturationIdentity = {
    .displayName = "Tape/Tube Saturation",
    .lv2Uri = "urn:fxsuite:saturation",
    .lv2Bundle = "fxsuite-saturation",
    .lv2Class = "lv2:DistortionPlugin",
    .description = "A hyperbolic-tangent soft-knee limiter with tape and tube curves, and level meters.",
};
