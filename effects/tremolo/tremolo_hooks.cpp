// The tremolo/autopan's side of the framework: its LFO follows the host's
// timeline, so its engine is all there is; no per-slot memory, nothing to
// start or stop.
#include "effecthooks.h"
#include "tremolo_identity.h"
#include "tremolo_params.h"

const EffectHooks effectHooks = {
    .identity = &tremoloIdentity,
    .params = &tremoloParamTable,
};
