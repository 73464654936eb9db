// Defaults, reset and the block records of the ring modulator.
#include "ringmod_params.h"

#include "effecthooks.h"
#include "paramblock.h"

namespace {
// One slot's defaults: the values every slot holds at load and after a reset.
constexpr void setDefaults(RingmodParams& p, int slot)
{
    p.ringFreq[slot] = ringFreqDefault;
    p.ringDepth[slot] = ringDepthDefault;
    p.bypass[slot] = 0;
    p.lfoSpeed[slot] = lfoSpeedDefault;
    p.lfoDepth[slot] = lfoDepthDefault;
}

constexpr BlockFormat formats[] = {
    {"RING MOD 1.4", 44, currentRecordStart, 10},
    {"RING MOD 1.2", 32, olderRecordStart, 10},
    {"RING MOD", 32, olderRecordStart, 6},  // before the LFO: frequency, depth, bypass
};
}  // namespace

RingmodParams ringmod = defaultsInEverySlot<RingmodParams>(setDefaults);

void ringmodResetSlot(int slot) { setDefaults(ringmod, slot); }

void effectResetSlot(int slot) { ringmodResetSlot(slot); }

const BlockFormat* effectBlockFormats(int* count)
{
    *count = static_cast<int>(sizeof(formats) / sizeof(formats[0]));
    return formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    writeLe16(record + 0, ringmod.ringFreq[slot]);
    writeLe16(record + 2, ringmod.ringDepth[slot]);
    writeLe16(record + 4, ringmod.bypass[slot]);
    writeLe16(record + 6, ringmod.lfoSpeed[slot]);
    writeLe16(record + 8, ringmod.lfoDepth[slot]);
}

void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record)
{
    ringmod.ringFreq[slot] = readLe16(record + 0);
    ringmod.ringDepth[slot] = readLe16(record + 2);
    ringmod.bypass[slot] = readLe16(record + 4);
    if (format.recordSize < 10)
        return;  // the oldest record has no LFO; the slot keeps its LFO values
    ringmod.lfoSpeed[slot] = readLe16(record + 6);
    ringmod.lfoDepth[slot] = readLe16(record + 8);
}
