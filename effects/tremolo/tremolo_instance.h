// One tremolo/autopan: what it keeps, and its buffer with the parameters of
// a record. Its LFO is a function of the host position; what it keeps are
// the constants of the setting it last ran with, so that short buffers do
// not pay for them again.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "kernelpath.h"
#include "tremolo_fast.h"
#include "tremolo_sound.h"

struct TremoloInstance {
    // `shape` holds for these, once `shapeKnown`.
    TremoloSettings settings;
    uint32_t sampleRate;
    KernelPath path;
    bool shapeKnown = false;
    TremoloShape shape;
};

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);
