// The ring modulator's side of the framework: no per-slot memory and nothing
// to start or stop, so only the buffer hook does any work.
#include "effecthooks.h"
#include "fxhost.h"
#include "ringmod_params.h"
#include "ringmod_sound.h"

namespace {
int ringmodProcessBuffer(int slot, void* buffer)
{
    const uint32_t frames = bufferFrames();
    if (ringmod.bypass[slot] != 0 || frames == 0)
        return 0;
    const RingmodSettings settings{ringmod.ringFreq[slot], ringmod.ringDepth[slot],
                                   ringmod.lfoSpeed[slot], ringmod.lfoDepth[slot]};
    const uint32_t position = hostInfo->bufferPosition;
    if (hostInfo->bytesPerSample == 2)
        ringmodProcess16(static_cast<int16_t*>(buffer), frames, position, librarySampleRate, settings);
    else
        ringmodProcess32(static_cast<int32_t*>(buffer), frames, position, librarySampleRate, settings);
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Ring Modulator",
    .params = &ringmodParamTable,
    .processBuffer = ringmodProcessBuffer,
};
