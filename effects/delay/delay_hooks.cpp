// The delay's side of the framework: per-slot lines follow the slots and the
// sample rate, and FXProcessBuffer reports every buffer it hands the routine.
#include "delay_params.h"
#include "delay_sound.h"
#include "delay_state.h"
#include "effecthooks.h"
#include "fxhost.h"

namespace {
void delayBeginProcess(int slot)
{
    fullScale = hostInfo->bytesPerSample == 2 ? 32768.0 : 8388608.0;  // 32-bit buffers carry 24-bit audio
    delayClearLines(slot);
}

int delayProcessBuffer(int slot, void* buffer)
{
    if (delayParams.bypass[slot] != 0)
        return 1;
    const DelaySettings settings{delayParams.delayTime[slot],     delayParams.feedback[slot],
                                 delayParams.eqFreq[slot],        delayParams.eqType[slot],
                                 delayParams.gateThreshold[slot], delayParams.gateAttack[slot],
                                 delayParams.gateRelease[slot],   delayParams.dryLevel[slot],
                                 delayParams.wetLevel[slot]};
    const uint32_t frames = bufferFrames();
    const uint32_t position = hostInfo->bufferPosition;
    // The lines and the rate they were made for, read once: a rate handed
    // over meanwhile applies from the next buffer on.
    DelaySlotLines& shared = delayLines[slot];
    if (DelayLinePair* lines = delayLinesEnter(shared)) {
        if (hostInfo->bytesPerSample == 2)
            delayProcess16(static_cast<int16_t*>(buffer), frames, position, lines->sampleRate, fullScale, settings,
                           *lines, eqHistory[slot], gateState[slot], &delayConstants[slot]);
        else
            delayProcess32(static_cast<int32_t*>(buffer), frames, position, lines->sampleRate, fullScale, settings,
                           *lines, eqHistory[slot], gateState[slot], &delayConstants[slot]);
    }
    delayLinesLeave(shared);
    return 1;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Delay/Filter/Gate",
    .params = &delayParamTable,
    .acquireSlot = delayLinesAcquire,
    .releaseSlot = delayLinesRelease,
    .shutDown = delayLinesReleaseAll,
    .rateChanged = delayLinesResize,
    .beginProcess = delayBeginProcess,
    .endProcess = delayLinesEndProcess,
    .processBuffer = delayProcessBuffer,
};
