#include "lv2effect.h"

const Lv2Effect lv2Effect = {
    .uri = "urn:fxsuite:delay",
    .bundle = "fxsuite-delay",
    .pluginClass = "lv2:DelayPlugin",
    .description = "A stereo delay of up to 2.5 s with a 12 dB/octave filter in its feedback loop and a level-triggered gate.",
};
