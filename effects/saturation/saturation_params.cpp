// The saturation effect's parameter table and block formats.
#include "saturation_params.h"

SaturationParams saturation;

namespace {
// Both formats carry the same 12-byte record; the older one covers 32 slots.
constexpr uint32_t recordSize = 12;
constexpr BlockFormat formats[] = {
    {"Sat 1.1", 44, currentRecordStart, recordSize},
    {"DIST 1.0", 32, olderRecordStart, recordSize},
};
}  // namespace

const ParamTable saturationParamTable = {saturationRows, sizeof saturationRows / sizeof saturationRows[0], formats,
                                         sizeof formats / sizeof formats[0], &saturationPresets};
