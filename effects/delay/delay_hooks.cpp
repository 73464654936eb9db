// The delay's side of the framework: per-slot lines follow the slots and the
// sample rate, and FXProcessBuffer reports every buffer it hands the routine.
#include "delay_instance.h"
#include "delay_params.h"
#include "delay_state.h"
#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"

namespace {
void delayBeginProcess(int slot)
{
    fullScale = hostInfo->bytesPerSample == 2 ? 32768.0 : 8388608.0;  // 32-bit buffers carry 24-bit audio
    delayClearLines(slot);
}

int delayProcessBuffer(int slot, const AudioBuffer& buffer)
{
    uint8_t record[maxRecordSize];
    paramsWriteRecord(delayParamTable, slot, record);
    delayRun(delaySlots[slot], record, buffer, {.sampleRate = librarySampleRate, .fullScale = fullScale});
    return 1;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = delayDisplayName,
    .params = &delayParamTable,
    .acquireSlot = delayLinesAcquire,
    .releaseSlot = delayLinesRelease,
    .shutDown = delayLinesReleaseAll,
    .rateChanged = delayLinesResize,
    .beginProcess = delayBeginProcess,
    .endProcess = delayLinesEndProcess,
    .processBuffer = delayProcessBuffer,
};
