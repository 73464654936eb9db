// The tremolo/autopan's side of the framework: its LFO follows the host's
// timeline, so there is no per-slot memory and nothing to start or stop.
#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"
#include "tremolo_instance.h"
#include "tremolo_params.h"

namespace {
int tremoloProcessBuffer(int slot, const AudioBuffer& buffer)
{
    uint8_t record[maxRecordSize];
    paramsWriteRecord(tremoloParamTable, slot, record);
    tremoloRun(tremoloSlots[slot], record, buffer, {.sampleRate = librarySampleRate, .fullScale = 0});
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = tremoloDisplayName,
    .params = &tremoloParamTable,
    .processBuffer = tremoloProcessBuffer,
};
