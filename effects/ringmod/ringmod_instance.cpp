#include "ringmod_instance.h"

#include "effectparams.h"
#include "kernelpath.h"
#include "ringmod_params.h"

namespace {
template <class Sample>
void processWith(RingmodInstance& instance, Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                 const RingmodSettings& settings)
{
    if (sampleRate == 0)
        return;
    const RingmodKey key{.settings = settings, .sampleRate = sampleRate, .path = kernelPath()};
    const RingmodShape& shape = instance.shape.of(key, ringmodShapeFor);
    if constexpr (sizeof(Sample) == 2)
        ringmodProcess16(shape, key.path, samples, frames, position);
    else
        ringmodProcess32(shape, key.path, samples, frames, position);
}
}  // namespace

void ringmodProcessWith(RingmodInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const RingmodSettings& settings)
{
    processWith(instance, samples, frames, position, sampleRate, settings);
}

void ringmodProcessWith(RingmodInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const RingmodSettings& settings)
{
    processWith(instance, samples, frames, position, sampleRate, settings);
}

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
        ringmodProcessWith(instance, static_cast<int16_t*>(buffer.samples), buffer.frames, buffer.position,
                           context.sampleRate, settings);
    else
        ringmodProcessWith(instance, static_cast<int32_t*>(buffer.samples), buffer.frames, buffer.position,
                           context.sampleRate, settings);
}

const EffectEngine effectEngine = engineOf<RingmodInstance, nullptr, nullptr, nullptr, ringmodRun>();
