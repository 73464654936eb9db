// One tremolo/autopan: what it keeps, and its buffer with the parameters of
// a record. Its LFO is a function of the host position; what it keeps are
// the constants of the setting it last ran with, so that short buffers do
// not pay for them again.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "kernelpath.h"
#include "prepared.h"
#include "tremolo_fast.h"
#include "tremolo_sound.h"

struct TremoloInstance {
    Prepared<TremoloKey, TremoloShape> shape;
    // For a host whose settings move within a stream: the LFO's phase
    // offset, taken at each change of its angle per frame so that the angle
    // goes on from where it was, and the angle per frame it was taken for,
    // once `phaseKnown`. Until a change the offset is 0.
    double phase = 0;
    double phaseAngle = 0;
    bool phaseKnown = false;
};

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);

// Rewrites `frames` interleaved stereo frames in place with `settings` at
// `sampleRate` on the kernel path in use, through the instance's constants;
// `position` is the host frame of the first one. Without a rate there is no
// timeline to key the LFO to, and the buffer is left alone. For int16_t and
// int32_t samples.
template <class Sample>
void tremoloProcessWith(TremoloInstance& instance, Sample* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const TremoloSettings& settings)
{
    if (sampleRate == 0)
        return;
    const TremoloKey key{.settings = settings, .sampleRate = sampleRate, .path = kernelPath(), .phase = instance.phase};
    tremoloProcess(instance.shape.of(key, tremoloShapeFor), key.path, samples, frames, position);
}
