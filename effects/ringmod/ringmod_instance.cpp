#include "ringmod_instance.h"

#include "effectparams.h"
#include "ringmod_params.h"

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext& context)
{
    if (recordValue(record, ringBypassParam) != 0 || buffer.frames == 0)
        return;
    const RingmodSettings settings{
        .ringFreq = recordValue(record, ringFreqParam),
        .ringDepth = recordValue(record, ringDepthParam),
        .lfoSpeed = recordValue(record, lfoSpeedParam),
        .lfoDepth = recordValue(record, lfoDepthParam),
    };
    if (buffer.bytesPerSample == 2)
        ringmodProcess16(instance.prepared, static_cast<int16_t*>(buffer.samples), buffer.frames, buffer.position, context.sampleRate,
                         settings);
    else
        ringmodProcess32(instance.prepared, static_cast<int32_t*>(buffer.samples), buffer.frames, buffer.position, context.sampleRate,
                         settings);
}

const EffectEngine effectEngine = engineOf<RingmodInstance, nullptr, nullptr, nullptr, ringmodRun>();
