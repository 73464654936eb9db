#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:ringmod",
    .bundle = "fxsuite-ringmod",
    .pluginClass = "lv2:ModulatorPlugin",
    .fadesSettings = true,
};
