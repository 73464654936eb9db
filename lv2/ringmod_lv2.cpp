#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:ringmod",
    .bundle = "fxsuite-ringmod",
    .pluginClass = "lv2:ModulatorPlugin",
    .description = "A sine carrier, optionally swept by a sine LFO, multiplied into the signal and mixed with it.",
    .fadesSettings = true,
};
