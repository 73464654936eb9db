// The saturation effect's side of the framework: the buffer routine, the
// full-scale value, the meter rings and the table of results that live and
// die with the slots, and the open panel's meters, which run while the host
// processes.
#include "effecthooks.h"
#include "fxhost.h"
#include "saturation_meters.h"
#include "saturation_panel.h"
#include "saturation_params.h"
#include "saturation_sound.h"

double fullScale;

namespace {
// The rings and the table of results live and die with the slot.
void saturationAcquireSlot(int slot)
{
    meterRingsAcquire(slot);
    curveTableAcquire(slot);
}

void saturationReleaseSlot(int slot)
{
    meterRingsRelease(slot);
    curveTableRelease(slot);
}

void saturationShutDown()
{
    meterRingsReleaseAll();
    curveTablesReleaseAll();
}

void saturationBeginProcess(int)
{
    fullScale = fullScaleFor(hostInfo->bytesPerSample);
    panelMetersStart();
}

// With no panel open the rings keep what they hold.
void saturationEndProcess(int slot)
{
    if (panelMetersStop())
        meterClear(slot);
}

int saturationProcessBuffer(int slot, void* buffer)
{
    const uint32_t frames = bufferFrames();
    const double F = fullScaleInUse(hostInfo->bytesPerSample);
    const SaturationSettings settings{saturation.satThreshold[slot], saturation.satDrive[slot],
                                      saturation.satType[slot],     saturation.meterPoint[slot],
                                      saturation.outVolume[slot],   saturation.bypass[slot]};
    MeterRings* const meters = meterHistory[slot];
    const uint32_t position = hostInfo->bufferPosition;
    if (hostInfo->bytesPerSample == 2)
        saturationProcess16(static_cast<int16_t*>(buffer), frames, position, F, settings, meters, curveTables[slot]);
    else
        saturationProcess32(static_cast<int32_t*>(buffer), frames, position, F, settings, meters);
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Tape/Tube Saturation",
    .params = &saturationParamTable,
    .acquireSlot = saturationAcquireSlot,
    .releaseSlot = saturationReleaseSlot,
    .shutDown = saturationShutDown,
    .beginProcess = saturationBeginProcess,
    .endProcess = saturationEndProcess,
    .processBuffer = saturationProcessBuffer,
};
