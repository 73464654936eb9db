/*
 * Runs a buffer through the LFO with the settings read from a record. The phase offset persists in
 * the instance between buffers, and it is brought up to date before processing, which takes it
 * into the key of its constants.
 */
#include "tremolo_instance.h"

#include "effectparams.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

namespace {
void silence(TremoloInstance& instance)
{
    instance.phase = 0;
    instance.phaseKnown = false;
}

// The offset that carries the LFO's angle B n + phase on across a change of
// B at host frame `position`.
void keepPhase(TremoloInstance& instance, const TremoloSettings& settings, uint32_t sampleRate, uint32_t position)
{
    if (sampleRate == 0)
        return;
    const double B = tremoloAnglePerFrame(settings, sampleRate);
    // Keeps the angle equal on both sides of the change: from 0.002 to 0.003 at frame 1000 with
    // offset 0, the sum is -1, and 0.003 * 1000 - 1 = 2 = 0.002 * 1000.
    if (instance.phaseKnown && B != instance.phaseAngle)
        instance.phase = lfoPhaseOf(instance.phase + (instance.phaseAngle - B) * position).angle;
    instance.phaseAngle = B;
    instance.phaseKnown = true;
}
}  // namespace

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext& context)
{
    if (recordValue(record, tremoloBypassParam) != 0 || buffer.frames == 0)
        return;
    const auto settings = settingsFromRecord<TremoloSettings>(tremoloRows, record);
    if (context.continuousSettings)
        keepPhase(instance, settings, context.sampleRate, buffer.position);
    withSamples(buffer, [&](auto* samples) {
        tremoloProcessWith(instance, samples, buffer.frames, buffer.position, context.sampleRate, settings);
    });
}

const EffectEngine effectEngine = engineOf<TremoloInstance, nullptr, nullptr, silence, tremoloRun>();
