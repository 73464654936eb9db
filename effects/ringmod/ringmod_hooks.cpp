// The ring modulator's side of the framework: its carrier and LFO follow the
// host's timeline, so its engine is all there is; no per-slot memory,
// nothing to start or stop.
#include "effecthooks.h"
#include "ringmod_identity.h"
#include "ringmod_params.h"

const EffectHooks effectHooks = {
    .identity = &ringmodIdentity,
    .params = &ringmodParamTable,
};
