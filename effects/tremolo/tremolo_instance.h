// One tremolo/autopan: what it keeps, and its buffer with the parameters of
// a record. Its LFO is a function of the host position, so nothing is kept
// yet.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "slots.h"

struct TremoloInstance {};

// The plug-in's slots.
extern TremoloInstance tremoloSlots[slotCount];

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);
