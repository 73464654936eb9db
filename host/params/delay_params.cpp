// --set names of the delay plug-in, in the units of its setup window.
#include "paramtable.h"

namespace {
const ParamChoice onOff[] = {{"off", 0}, {"on", 1}};
const ParamChoice eqTypes[] = {{"off", 0}, {"lowpass", 1}, {"highpass", 2}};
const ParamChoice gateOff[] = {{"off", 0}};
const ParamChoice silent[] = {{"-inf", 0}};

const ParamRow rows[] = {
    // name, unit, field offset, width, offset, factor, typed range, choices
    {"delayTime", "ms", 0, 2, 0, 1, 0, 2500, nullptr, 0, true},
    {"feedback", "%", 2, 2, 0, 10, 0, 125, nullptr, 0, true},
    {"eqFreq", "Hz", 4, 2, 0, 1, 20, 20000, nullptr, 0, true},
    {"eqType", "", 6, 2, 0, 1, 0, 2, eqTypes, 3, true},
    {"gateThreshold", "dB", 8, 2, 100, 10, -100, 0, gateOff, 1, true},
    {"gateAttack", "ms", 10, 2, 0, 1, 1, 500, nullptr, 0, true},
    {"gateRelease", "ms", 12, 2, 0, 1, 1, 5000, nullptr, 0, true},
    {"dryLevel", "dB", 14, 2, 100, 1, -100, 12, silent, 1, true},
    {"wetLevel", "dB", 16, 2, 100, 1, -100, 12, silent, 1, true},
    {"bypass", "", 18, 2, 0, 1, 0, 1, onOff, 2, true},
};
}  // namespace

const ParamTable delayParamTable = {"Delay 1.1", 208, 20, rows, sizeof rows / sizeof rows[0]};
