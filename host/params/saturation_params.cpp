// --set names of the saturation plug-in.
#include "paramtable.h"

namespace {
const ParamChoice onOff[] = {{"off", 0}, {"on", 1}};
const ParamChoice curves[] = {{"tape", 1}, {"tube", 2}};
const ParamChoice meterPoints[] = {{"input", 1}, {"output", 2}};

const ParamRow rows[] = {
    // name, unit, field offset, width, offset, factor, typed range, choices
    {"satThreshold", "dB", 0, 2, 0, 10, -40, 0, nullptr, 0, true},
    {"satDrive", "%", 2, 2, 0, 10, 0, 100, nullptr, 0, true},
    {"bypass", "", 4, 2, 0, 1, 0, 1, onOff, 2, true},
    {"satType", "", 6, 2, 0, 1, 1, 2, curves, 2, false},
    {"meterPoint", "", 8, 2, 0, 1, 1, 2, meterPoints, 2, false},
    {"outVolume", "dB", 10, 2, 0, 10, -30, 10, nullptr, 0, true},
};
}  // namespace

const ParamTable saturationParamTable = {"Sat 1.1", 208, 12, rows, sizeof rows / sizeof rows[0]};
