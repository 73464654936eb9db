// Defaults, reset and the block records of the saturation effect.
#include "saturation_params.h"

#include "effecthooks.h"
#include "paramblock.h"

namespace {
// One slot's defaults: the values every slot holds at load and after a reset.
constexpr void setDefaults(SaturationParams& p, int slot)
{
    p.satThreshold[slot] = satThresholdDefault;
    p.satDrive[slot] = satDriveDefault;
    p.satType[slot] = satTypeDefault;
    p.meterPoint[slot] = meterPointDefault;
    p.outVolume[slot] = outVolumeDefault;
    p.bypass[slot] = 0;
}

// Both formats carry the same 12-byte record; the older one covers 32 slots.
constexpr uint32_t recordSize = 12;
constexpr BlockFormat formats[] = {
    {"Sat 1.1", 44, currentRecordStart, recordSize},
    {"DIST 1.0", 32, olderRecordStart, recordSize},
};
}  // namespace

SaturationParams saturation = defaultsInEverySlot<SaturationParams>(setDefaults);

void saturationResetSlot(int slot) { setDefaults(saturation, slot); }

void effectResetSlot(int slot) { saturationResetSlot(slot); }

const BlockFormat* effectBlockFormats(int* count)
{
    *count = static_cast<int>(sizeof(formats) / sizeof(formats[0]));
    return formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    writeLe16(record + 0, saturation.satThreshold[slot]);
    writeLe16(record + 2, saturation.satDrive[slot]);
    writeLe16(record + 4, saturation.bypass[slot]);
    writeLe16(record + 6, saturation.satType[slot]);
    writeLe16(record + 8, saturation.meterPoint[slot]);
    writeLe16(record + 10, saturation.outVolume[slot]);
}

void effectReadRecord(const BlockFormat&, int slot, const uint8_t* record)
{
    saturation.satThreshold[slot] = readLe16(record + 0);
    saturation.satDrive[slot] = readLe16(record + 2);
    saturation.bypass[slot] = readLe16(record + 4);
    saturation.satType[slot] = readLe16(record + 6);
    saturation.meterPoint[slot] = readLe16(record + 8);
    saturation.outVolume[slot] = readLe16(record + 10);
}
