/*
 * Runs a buffer through the saturation, for a plug-in slot or an engine instance alike. The
 * settings come out of the record, the sample size picks the routine, and both routines get the
 * instance's rings and cached shape. Silencing dereferences the rings, so it needs a successful
 * start first.
 */
#include "saturation_instance.h"

#include "effectparams.h"
#include "saturation_params.h"
#include "saturation_sound.h"

SaturationInstance saturationSlots[slotCount];

namespace {
// If the rings fail, the table isn't tried; if only the table fails, the instance still holds its
// rings.
bool start(SaturationInstance& instance, uint32_t)
{
    return meterRingsAcquire(instance.meters) && curveTableAcquire(instance.table);
}

void stop(SaturationInstance& instance)
{
    meterRingsRelease(instance.meters);
    curveTableRelease(instance.table);
}

// Empties the rings only; the table and the cached shape stay.
void silence(SaturationInstance& instance) { meterRingsZero(*instance.meters); }
}  // namespace

void saturationRun(SaturationInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                   const InstanceContext& context)
{
    const SaturationSettings settings{
        .satThreshold = recordValue(record, satThresholdParam),
        .satDrive = recordValue(record, satDriveParam),
        .satType = recordValue(record, satTypeParam),
        .meterPoint = recordValue(record, meterPointParam),
        .outVolume = recordValue(record, outVolumeParam),
        .bypass = recordValue(record, satBypassParam),
    };
    // Any size other than 2 is handled as 32-bit samples, which use no table of results.
    if (buffer.bytesPerSample == 2)
        saturationProcess16(static_cast<int16_t*>(buffer.samples), buffer.frames, buffer.position, context.fullScale,
                            settings, instance.meters, instance.table, &instance.shape);
    else
        saturationProcess32(static_cast<int32_t*>(buffer.samples), buffer.frames, buffer.position, context.fullScale,
                            settings, instance.meters, &instance.shape);
}

// An instance of its own has both: start fails without them.
const EffectEngine effectEngine = engineOf<SaturationInstance, start, stop, silence, saturationRun>();
