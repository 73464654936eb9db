// The tremolo/autopan's side of the framework: its LFO follows the host's
// timeline, so there is no per-slot memory and nothing to start or stop.
#include "effecthooks.h"
#include "fxhost.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

namespace {
int tremoloProcessBuffer(int slot, void* buffer)
{
    const uint32_t frames = bufferFrames();
    if (tremolo.bypass[slot] != 0 || frames == 0)
        return 0;
    const TremoloSettings settings{tremolo.modSpeed[slot], tremolo.modDepth[slot], tremolo.modFunction[slot],
                                   tremolo.modMode[slot]};
    const uint32_t position = hostInfo->bufferPosition;
    if (hostInfo->bytesPerSample == 2)
        tremoloProcess16(static_cast<int16_t*>(buffer), frames, position, librarySampleRate, settings);
    else
        tremoloProcess32(static_cast<int32_t*>(buffer), frames, position, librarySampleRate, settings);
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Tremolo/Autopan",
    .params = &tremoloParamTable,
    .processBuffer = tremoloProcessBuffer,
};
