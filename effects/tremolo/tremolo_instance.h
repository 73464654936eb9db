// One tremolo/autopan: what it keeps, and its buffer with the parameters of
// a record. Its LFO is a function of the host position; what it keeps are
// the constants of the setting it last ran with, so that short buffers do
// not pay for them again.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "prepared.h"
#include "tremolo_fast.h"
#include "tremolo_sound.h"

struct TremoloInstance {
    Prepared<TremoloKey, TremoloShape> shape;
};

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);

// Rewrites `frames` interleaved stereo frames in place with `settings` at
// `sampleRate` on the kernel path in use, through the instance's constants;
// `position` is the host frame of the first one. Without a rate there is no
// timeline to key the LFO to, and the buffer is left alone.
void tremoloProcessWith(TremoloInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const TremoloSettings& settings);
void tremoloProcessWith(TremoloInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const TremoloSettings& settings);
