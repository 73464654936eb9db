// The delay's side of the framework beside its engine: the lines cleared as
// processing begins, and a pair retired while a buffer read it freed as it
// ends. FXProcessBuffer reports every buffer it hands the routine.
#include "delay_identity.h"
#include "delay_instance.h"
#include "delay_params.h"
#include "effecthooks.h"

namespace {
void delayBeginProcess(int slot) { delayClearLines(slot); }

void delayEndProcess(int slot) { delayLinesEndProcess(slotInstance<DelayInstance>(slot).lines); }
}  // namespace

const EffectHooks effectHooks = {
    .identity = &delayIdentity,
    .params = &delayParamTable,
    .beginProcess = delayBeginProcess,
    .endProcess = delayEndProcess,
    .processedResult = 1,
};
