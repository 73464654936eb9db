// Defaults, reset and the block records of the tremolo/autopan.
#include "tremolo_params.h"

#include "effecthooks.h"
#include "paramblock.h"

#include <cstring>

namespace {
// One slot's defaults: the values every slot holds at load and after a reset.
constexpr void setDefaults(TremoloParams& p, int slot)
{
    p.modFunction[slot] = modSine;
    p.modMode[slot] = modTremolo;
    p.modSpeed[slot] = modSpeedDefault;
    p.modDepth[slot] = modDepthDefault;
    p.bypass[slot] = 0;
}

// Record: function (1 byte), mode (1 byte), speed, depth, bypass (signed 16-bit).
constexpr uint32_t recordSize = 8;

constexpr BlockFormat formats[] = {
    {"TREMOLO/PAN 1.4", 44, currentRecordStart, recordSize},
    {"TREMOLO/PAN 1.2", 32, olderRecordStart, recordSize},
    {"TREMOLO/PAN", 32, olderRecordStart, recordSize},  // speed in tenths of a hertz
};
const char* const tenthsTag = formats[2].tag;
}  // namespace

TremoloParams tremolo = defaultsInEverySlot<TremoloParams>(setDefaults);

void tremoloResetSlot(int slot) { setDefaults(tremolo, slot); }

void effectResetSlot(int slot) { tremoloResetSlot(slot); }

const BlockFormat* effectBlockFormats(int* count)
{
    *count = static_cast<int>(sizeof(formats) / sizeof(formats[0]));
    return formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    record[0] = tremolo.modFunction[slot];
    record[1] = tremolo.modMode[slot];
    writeLe16(record + 2, tremolo.modSpeed[slot]);
    writeLe16(record + 4, tremolo.modDepth[slot]);
    writeLe16(record + 6, tremolo.bypass[slot]);
}

void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record)
{
    tremolo.modFunction[slot] = record[0];
    tremolo.modMode[slot] = record[1];
    const int16_t speed = readLe16(record + 2);
    // Tenths to hundredths in 16-bit arithmetic, as the stored field wraps.
    tremolo.modSpeed[slot] =
        std::strcmp(format.tag, tenthsTag) == 0 ? static_cast<int16_t>(static_cast<uint16_t>(speed * 10)) : speed;
    tremolo.modDepth[slot] = readLe16(record + 4);
    tremolo.bypass[slot] = readLe16(record + 6);
}
