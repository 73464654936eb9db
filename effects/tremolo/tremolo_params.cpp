// The tremolo/autopan's parameter table and block formats.
#include "tremolo_params.h"

#include <cstring>

TremoloParams tremolo;

namespace {

constexpr uint32_t recordSize = 8;
constexpr BlockFormat formats[] = {
    {"TREMOLO/PAN 1.4", 44, currentRecordStart, recordSize},
    {"TREMOLO/PAN 1.2", 32, olderRecordStart, recordSize},
    {"TREMOLO/PAN", 32, olderRecordStart, recordSize},  // speed in tenths of a hertz
};
const char* const tenthsTag = formats[2].tag;
}  // namespace

const ParamTable tremoloParamTable = {tremoloRows, sizeof tremoloRows / sizeof tremoloRows[0], formats,
                                      sizeof formats / sizeof formats[0], &tremoloPresets, tremoloReadRecord};

void tremoloReadRecord(const BlockFormat& format, int slot, const uint8_t*)
{
    // Tenths to hundredths in 16-bit arithmetic, as the stored field wraps.
    if (std::strcmp(format.tag, tenthsTag) == 0)
        tremolo.modSpeed[slot] = static_cast<int16_t>(static_cast<uint16_t>(tremolo.modSpeed[slot] * 10));
}
