// --set names of the tremolo plug-in.
#include "paramtable.h"

namespace {
const ParamChoice onOff[] = {{"off", 0}, {"on", 1}};
const ParamChoice shapes[] = {{"sine", 0}, {"triangle", 1}, {"square", 2}};
const ParamChoice modes[] = {{"tremolo", 0}, {"autopan", 1}};

const ParamRow rows[] = {
    // name, unit, field offset, width, offset, factor, typed range, choices
    {"modFunction", "", 0, 1, 0, 1, 0, 2, shapes, 3, true},
    {"modMode", "", 1, 1, 0, 1, 0, 1, modes, 2, true},
    {"modSpeed", "Hz", 2, 2, 0, 100, 0.01, 20, nullptr, 0, true},
    {"modDepth", "%", 4, 2, 0, 10, 0, 100, nullptr, 0, true},
    {"bypass", "", 6, 2, 0, 1, 0, 1, onOff, 2, true},
};
}  // namespace

const ParamTable tremoloParamTable = {"TREMOLO/PAN 1.4", 208, 8, rows, sizeof rows / sizeof rows[0]};
