// The tremolo/autopan's setup window beyond its control table
// (tremolo_controls.cpp): the order its trackbars are read in.
#include "effectwindow.h"
#include "tremolo_params.h"

namespace {
// These lists replace table order in controlsReadTrackbars. A trackbar whose parameter is left out
// of the first would not be stored, and a field left out of the second would keep its old text.
const ParamRow* const scrollStores[] = {&modDepthParam, &modSpeedParam};
const ParamRow* const scrollRefills[] = {&modSpeedParam, &modDepthParam};
}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .scrollStores = scrollStores,
    .scrollRefills = scrollRefills,
};
