/*
 * Runs one buffer through the ring modulator: a set bypass or an empty buffer changes nothing,
 * otherwise the record becomes settings and the samples are rewritten in place.
 */
#include "ringmod_instance.h"

#include "effectparams.h"
#include "ringmod_params.h"

namespace {
void silence(RingmodInstance& instance) { instance.phase = RingmodPhase{}; }
}  // namespace

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext& context)
{
    if (recordValue(record, ringBypassParam) != 0 || buffer.frames == 0)
        return;
    const auto settings = settingsFromRecord<RingmodSettings>(ringmodRows, record);
    // Has to precede the processing, whose key takes the offsets from instance.phase.
    if (context.continuousSettings)
        ringmodKeepPhase(instance.phase, settings, context.sampleRate, buffer.position);
    withSamples(buffer, [&](auto* samples) {
        ringmodProcessWith(instance, samples, buffer.frames, buffer.position, context.sampleRate, settings);
    });
}

const EffectEngine effectEngine = engineOf<RingmodInstance, nullptr, nullptr, silence, ringmodRun>();
