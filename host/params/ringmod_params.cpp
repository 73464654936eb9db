// --set names of the ring modulator plug-in.
#include "paramtable.h"

namespace {
const ParamChoice onOff[] = {{"off", 0}, {"on", 1}};

const ParamRow rows[] = {
    // name, unit, field offset, width, offset, factor, typed range, choices
    {"ringFreq", "Hz", 0, 2, 0, 1, 0, 5000, nullptr, 0, true},
    {"ringDepth", "%", 2, 2, 0, 10, 0, 100, nullptr, 0, true},
    {"bypass", "", 4, 2, 0, 1, 0, 1, onOff, 2, true},
    {"lfoSpeed", "Hz", 6, 2, 0, 100, 0.01, 50, nullptr, 0, true},
    {"lfoDepth", "%", 8, 2, 0, 10, 0, 100, nullptr, 0, true},
};
}  // namespace

const ParamTable ringmodParamTable = {"RING MOD 1.4", 208, 10, rows, sizeof rows / sizeof rows[0]};
