/*
 * Fills in the constants that make the shared LV2 code the delay.
 */
#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:delay",
    .bundle = "fxsuite-delay",
    .pluginClass = "lv2:DelayPlugin",
};
