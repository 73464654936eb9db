// One ring modulator: what it keeps, and its buffer with the parameters of
// a record. The carrier and the LFO are functions of the host position; an
// instance keeps only the constants its setting makes.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "ringmod_sound.h"

struct RingmodInstance {
    RingmodPrepared prepared;
};

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);
