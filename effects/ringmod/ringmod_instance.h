// One ring modulator: what it keeps, and its buffer with the parameters of
// a record. The carrier and the LFO are functions of the host position; an
// instance keeps only the constants its setting makes.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "kernelpath.h"
#include "prepared.h"
#include "ringmod_fast.h"
#include "ringmod_sound.h"

struct RingmodInstance {
    Prepared<RingmodKey, RingmodShape> shape;
    RingmodPhase phase{};  // zero unless the context asks for continuous settings
};

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);

// Rewrites `frames` interleaved stereo frames in place with `settings` at
// `sampleRate` on the kernel path in use, through the instance's constants;
// `position` is the host frame of the first one. Without a rate the buffer
// is left alone. For int16_t and int32_t samples.
template <class Sample>
void ringmodProcessWith(RingmodInstance& instance, Sample* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const RingmodSettings& settings)
{
    if (sampleRate == 0)
        return;
    const RingmodKey key{.settings = settings,
                         .sampleRate = sampleRate,
                         .path = kernelPath(),
                         .carrierPhase = instance.phase.carrier,
                         .lfoPhase = instance.phase.lfo.angle};
    ringmodProcess(instance.shape.of(key, ringmodShapeFor), key.path, samples, frames, position);
}
