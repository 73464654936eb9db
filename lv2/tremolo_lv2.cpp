#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:tremolo",
    .bundle = "fxsuite-tremolo",
    .pluginClass = "lv2:ModulatorPlugin",
    .fadesSettings = true,
};
