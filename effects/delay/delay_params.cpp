// Defaults, reset and the block records of the delay.
#include "delay_params.h"

#include "effecthooks.h"
#include "paramblock.h"

namespace {
// One slot's defaults: the values every slot holds at load and after a reset.
constexpr void setDefaults(DelayParams& p, int slot)
{
    p.delayTime[slot] = delayTimeDefault;
    p.feedback[slot] = feedbackDefault;
    p.bypass[slot] = 0;
    p.dryLevel[slot] = dryLevelDefault;
    p.wetLevel[slot] = wetLevelDefault;
    p.eqFreq[slot] = eqFreqDefault;
    p.eqType[slot] = eqTypeDefault;
    p.gateThreshold[slot] = gateThresholdDefault;
    p.gateAttack[slot] = gateAttackDefault;
    p.gateRelease[slot] = gateReleaseDefault;
}

// Both formats hold the same ten little-endian fields in this order; the
// older one covers 32 slots from offset 160.
constexpr BlockFormat formats[] = {
    {"Delay 1.1", 44, currentRecordStart, delayRecordSize},
    {"TALVEN", 32, olderRecordStart, delayRecordSize},
};

using Field = int16_t (DelayParams::*)[slotCount];
constexpr Field recordFields[] = {
    &DelayParams::delayTime,     &DelayParams::feedback,   &DelayParams::eqFreq,
    &DelayParams::eqType,        &DelayParams::gateThreshold, &DelayParams::gateAttack,
    &DelayParams::gateRelease,   &DelayParams::dryLevel,   &DelayParams::wetLevel,
    &DelayParams::bypass,
};
static_assert(sizeof(recordFields) / sizeof(recordFields[0]) * 2 == delayRecordSize);
}  // namespace

DelayParams delayParams = defaultsInEverySlot<DelayParams>(setDefaults);

void delayResetSlot(int slot) { setDefaults(delayParams, slot); }

void effectResetSlot(int slot) { delayResetSlot(slot); }

const BlockFormat* effectBlockFormats(int* count)
{
    *count = static_cast<int>(sizeof(formats) / sizeof(formats[0]));
    return formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    for (const Field field : recordFields) {
        writeLe16(record, (delayParams.*field)[slot]);
        record += 2;
    }
}

// Values are taken as they stand; the sound holds what it cannot use.
void effectReadRecord(const BlockFormat&, int slot, const uint8_t* record)
{
    for (const Field field : recordFields) {
        (delayParams.*field)[slot] = readLe16(record);
        record += 2;
    }
}
