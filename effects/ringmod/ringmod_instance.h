// One ring modulator: what it keeps, and its buffer with the parameters of
// a record. The carrier and the LFO are functions of the host position, so
// nothing is kept yet.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "slots.h"

struct RingmodInstance {};

// The plug-in's slots.
extern RingmodInstance ringmodSlots[slotCount];

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);
