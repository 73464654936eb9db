#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:tremolo",
    .bundle = "fxsuite-tremolo",
    .pluginClass = "lv2:ModulatorPlugin",
    .description = "A sine, triangle or square LFO on the level of both channels, or panning between them.",
    .fadesSettings = true,
};
