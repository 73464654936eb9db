// The names of the tremolo/autopan effect.
#pragma once

#include "effectidentity.h"

// LV2 hosts identify a plugin by its URI, so changing lv2Uri cuts saved sessions off from this
// effect.
inline constexpr EffectIdentity tremoloIdentity = {
    .displayName = "Tremolo/Autopan",
    .lv2Uri = "urn:fxsuite:tremolo",
    .lv2Bundle = "fxsuite-tremolo",
    .lv2Class = "lv2:ModulatorPlugin",
    .description = "A sine, triangle or square LFO on the level of both channels, or panning between them.",
};
