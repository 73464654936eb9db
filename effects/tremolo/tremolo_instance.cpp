#include "tremolo_instance.h"

#include "effectparams.h"
#include "kernelpath.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

namespace {
template <class Sample>
void processWith(TremoloInstance& instance, Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                 const TremoloSettings& settings)
{
    if (sampleRate == 0)
        return;
    const TremoloKey key{.settings = settings, .sampleRate = sampleRate, .path = kernelPath()};
    const TremoloShape& shape = instance.shape.of(key, tremoloShapeFor);
    if constexpr (sizeof(Sample) == 2)
        tremoloProcess16(shape, key.path, samples, frames, position);
    else
        tremoloProcess32(shape, key.path, samples, frames, position);
}
}  // namespace

void tremoloProcessWith(TremoloInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const TremoloSettings& settings)
{
    processWith(instance, samples, frames, position, sampleRate, settings);
}

void tremoloProcessWith(TremoloInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const TremoloSettings& settings)
{
    processWith(instance, samples, frames, position, sampleRate, settings);
}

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
        tremoloProcessWith(instance, static_cast<int16_t*>(buffer.samples), buffer.frames, buffer.position,
                           context.sampleRate, settings);
    else
        tremoloProcessWith(instance, static_cast<int32_t*>(buffer.samples), buffer.frames, buffer.position,
                           context.sampleRate, settings);
}

const EffectEngine effectEngine = engineOf<TremoloInstance, nullptr, nullptr, nullptr, tremoloRun>();
