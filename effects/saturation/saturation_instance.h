// One saturation: its two meter rings and its table of 16-bit results, and
// its buffer with the parameters of a record.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "saturation_meters.h"
#include "saturation_sound.h"
#include "saturation_table.h"
#include "slots.h"

// Either pointer may be null: without rings the buffer is processed
// unmetered, without a table each sample is computed afresh.
struct SaturationInstance {
    MeterRings* meters = nullptr;
    CurveTable* table = nullptr;
    SaturationShapeCache shape;
};

// The plug-in's slots.
extern SaturationInstance saturationSlots[slotCount];

// A bypassed instance only meters the buffer.
void saturationRun(SaturationInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                   const InstanceContext& context);
