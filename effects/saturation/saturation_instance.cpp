/*
 * Ties one saturation instance's meter rings, curve table and cached shape to the buffers it is
 * run on. saturationRun reads the settings from the record and picks the saturationProcessWith for
 * the sample width, which finds the shape through shapeOf and passes it on with the rings. The
 * meter functions at the end reach the same rings by slot number, for clearing and for reading
 * levels.
 */
#include "saturation_instance.h"

#include "effectparams.h"
#include "saturation_params.h"
#include "saturation_sound.h"

namespace {
// A slot whose memory failed runs with what it got.
bool start(SaturationInstance& instance, uint32_t)
{
    // Both are acquired before the results are combined, so a failure of the rings does not keep
    // the table from being tried.
    const bool metered = meterRingsAcquire(instance.meters);
    const bool tabled = curveTableAcquire(instance.table);
    return metered && tabled;
}

void stop(SaturationInstance& instance)
{
    meterRingsRelease(instance.meters);
    curveTableRelease(instance.table);
}

void silence(SaturationInstance& instance) { meterRingsZero(*instance.meters); }

// A bypassed buffer only meters: its curve is not needed.
const SaturationShape& shapeOf(SaturationInstance& instance, const SaturationSettings& settings, double fullScale)
{
    const SaturationKey key = saturationKeyOf(settings, fullScale);
    // Must come before shape.of takes on the new key: after that, holds would be true and the
    // table would keep what belongs to the old curve.
    if (!instance.shape.holds(key) && instance.table)
        curveTableForget(*instance.table);
    return instance.shape.of(key, saturationShapeFor);
}
}  // namespace

void saturationProcessWith(SaturationInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                           double fullScale, const SaturationSettings& settings)
{
    // Static, so the reference below stays valid; a bypassed buffer also leaves the cached shape
    // and the table as they were.
    static constexpr SaturationShape none{};
    const SaturationShape& shape = settings.bypass != 0 ? none : shapeOf(instance, settings, fullScale);
    saturationProcess16(samples, frames, position, settings, shape, instance.meters, instance.table);
}

void saturationProcessWith(SaturationInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                           double fullScale, const SaturationSettings& settings)
{
    static constexpr SaturationShape none{};
    const SaturationShape& shape = settings.bypass != 0 ? none : shapeOf(instance, settings, fullScale);
    saturationProcess32(samples, frames, position, settings, shape, instance.meters);
}

void saturationRun(SaturationInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                   const InstanceContext& context)
{
    const auto settings = settingsFromRecord<SaturationSettings>(saturationRows, record);
    const double F = fullScaleInUse(context.fullScale, buffer.bytesPerSample);
    withSamples(buffer, [&](auto* samples) {
        saturationProcessWith(instance, samples, buffer.frames, buffer.position, F, settings);
    });
}

// An instance of its own has both: start fails without them.
const EffectEngine effectEngine = engineOf<SaturationInstance, start, stop, silence, saturationRun>();

void meterClear(int slot)
{
    // A slot without rings still has its display set to silence.
    if (MeterRings* rings = slotInstance<SaturationInstance>(slot).meters)
        meterRingsZero(*rings);
    meterShowSilence(slot);
}

std::array<int, 2> meterLevelsAt(int slot, uint32_t position, double fullScale)
{
    // The slot number is checked before it is used to look up an instance; one out of range passes
    // null rings.
    return meterLevelsOf(isSlot(slot) ? slotInstance<SaturationInstance>(slot).meters : nullptr, position, fullScale);
}
