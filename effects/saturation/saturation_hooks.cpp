// The saturation effect's side of the framework beside its engine: the open
// panel's meters, which run while the host processes.
#include "effecthooks.h"
#include "saturation_identity.h"
#include "saturation_instance.h"
#include "saturation_panel.h"
#include "saturation_params.h"

namespace {
void saturationBeginProcess(int) { panelMetersStart(); }

// With no panel open the rings keep what they hold.
void saturationEndProcess(int slot)
{
    if (panelMetersStop())
        meterClear(slot);
}
}  // namespace

const EffectHooks effectHooks = {
    .identity = &saturationIdentity,
    .params = &saturationParamTable,
    .beginProcess = saturationBeginProcess,
    .endProcess = saturationEndProcess,
};
