#include "tremolo_instance.h"

#include "effectparams.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

void tremoloRun(TremoloInstance& instance, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext& context)
{
    if (recordValue(record, tremoloBypassParam) != 0 || buffer.frames == 0)
        return;
    const TremoloSettings settings{
        .modSpeed = recordValue(record, modSpeedParam),
        .modDepth = recordValue(record, modDepthParam),
        .modFunction = recordValue(record, modFunctionParam),
        .modMode = recordValue(record, modModeParam),
    };
    if (buffer.bytesPerSample == 2)
        tremoloProcess16(instance, static_cast<int16_t*>(buffer.samples), buffer.frames, buffer.position,
                         context.sampleRate, settings);
    else
        tremoloProcess32(instance, static_cast<int32_t*>(buffer.samples), buffer.frames, buffer.position,
                         context.sampleRate, settings);
}

const EffectEngine effectEngine = engineOf<TremoloInstance, nullptr, nullptr, nullptr, tremoloRun>();
