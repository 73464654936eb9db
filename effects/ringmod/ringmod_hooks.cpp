// The ring modulator's side of the framework: no per-slot memory and nothing
// to start or stop, so only the buffer hook does any work.
#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"
#include "ringmod_instance.h"
#include "ringmod_params.h"

namespace {
int ringmodProcessBuffer(int slot, const AudioBuffer& buffer)
{
    uint8_t record[maxRecordSize];
    paramsWriteRecord(ringmodParamTable, slot, record);
    ringmodRun(ringmodSlots[slot], record, buffer, {.sampleRate = librarySampleRate, .fullScale = 0});
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = ringmodDisplayName,
    .params = &ringmodParamTable,
    .processBuffer = ringmodProcessBuffer,
};
