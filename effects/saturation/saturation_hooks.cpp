// The saturation effect's side of the framework: the buffer routine, the
// full-scale value, the meter rings and the table of results that live and
// die with the slots, and the open panel's meters, which run while the host
// processes.
#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"
#include "saturation_instance.h"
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

int saturationProcessBuffer(int slot, const AudioBuffer& buffer)
{
    uint8_t record[maxRecordSize];
    paramsWriteRecord(saturationParamTable, slot, record);
    saturationRun(saturationSlots[slot], record, buffer,
                  {.sampleRate = librarySampleRate, .fullScale = fullScaleInUse(buffer.bytesPerSample)});
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = saturationDisplayName,
    .params = &saturationParamTable,
    .acquireSlot = saturationAcquireSlot,
    .releaseSlot = saturationReleaseSlot,
    .shutDown = saturationShutDown,
    .beginProcess = saturationBeginProcess,
    .endProcess = saturationEndProcess,
    .processBuffer = saturationProcessBuffer,
};
