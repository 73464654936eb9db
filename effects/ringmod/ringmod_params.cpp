// The ring modulator's parameter table and block formats.
#include "ringmod_params.h"

RingmodParams ringmod;

namespace {
constexpr BlockFormat formats[] = {
    {"RING MOD 1.4", 44, currentRecordStart, 10},
    {"RING MOD 1.2", 32, olderRecordStart, 10},
    {"RING MOD", 32, olderRecordStart, 6},  // before the LFO: the slot keeps its LFO values
};
}  // namespace

const ParamTable ringmodParamTable = {ringmodRows, sizeof ringmodRows / sizeof ringmodRows[0], formats,
                                      sizeof formats / sizeof formats[0], &ringmodPresets};
