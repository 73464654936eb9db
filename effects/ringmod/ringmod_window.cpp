// The ring modulator's setup window beyond its control table
// (ringmod_controls.cpp): the order its trackbars are read in.
#include "effectwindow.h"
#include "ringmod_params.h"

namespace {
// The four trackbar parameters, depth first in each pair, where scrollRefills puts depth second;
// the bypass parameter is in neither.
const ParamRow* const scrollStores[] = {&ringDepthParam, &ringFreqParam, &lfoDepthParam, &lfoSpeedParam};
const ParamRow* const scrollRefills[] = {&ringFreqParam, &ringDepthParam, &lfoSpeedParam, &lfoDepthParam};
}  // namespace

const EffectWindowHooks effectWindowHooks = {
    .scrollStores = scrollStores,
    .scrollRefills = scrollRefills,
};
