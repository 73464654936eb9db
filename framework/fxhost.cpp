#include "fxhost.h"

#include <cstdint>
#include <cstring>

#include "effectengine.h"
#include "effecthooks.h"
#include "kernelpath.h"
#include "paramblock.h"
#include "samples.h"
#include "slots.h"
#include "windowing.h"

FXHostInfo* hostInfo;
uint32_t hostWindowCopy;
uint32_t gdiObjectCopy;
uint32_t trackCountCopy;
uint32_t librarySampleRate = rateBeforeInit;
uint32_t bufferSize;
int32_t processingFlag;
double fullScale;
uint32_t playPositionCopy;
uint32_t smptePositionCopy;

// Without a host record (before FXInit, after FXShutDown) every export does
// nothing: no slot, block, buffer or memory is touched.
extern "C" {

char* FX_STDCALL FXInit(FXHostInfo* info)
{
    if (!info)
        return nullptr;
    hostInfo = info;
    hostWindowCopy = info->hostWindow;
    gdiObjectCopy = info->gdiObject;
    librarySampleRate = info->sampleRate;
    windowingStartUp();
    hostMessagesRegister();
    for (int slot = 0; slot < slotCount; ++slot) {
        windowX[slot] = defaultWindowPos;
        windowY[slot] = defaultWindowPos;
    }
    trackCountCopy = info->trackCount;
    slotsReset(-1);
    processingFlag = 0;
    std::memcpy(info->effectName, effectDisplayName(), std::strlen(effectDisplayName()) + 1);
    return info->effectName;
}

int FX_STDCALL FXShutDown()
{
    if (!hostInfo)
        return 0;
    windowingShutDown();
    effectShutDown();
    hostInfo = nullptr;  // the record is the host's again
    return 0;
}

int FX_STDCALL FXBegProcess(int32_t slot)
{
    if (!hostInfo)
        return 0;
    processingFlag = static_cast<int32_t>(hostInfo->processMode);
    if (isSlot(slot)) {
        fullScale = fullScaleFor(hostInfo->bytesPerSample);
        effectBeginProcess(slot);
    }
    return 0;
}

int FX_STDCALL FXEndProcess(int32_t slot)
{
    if (!hostInfo)
        return 0;
    if (isSlot(slot))
        effectEndProcess(slot);
    processingFlag = 0;
    return 0;
}

int FX_STDCALL FXBegPreScan(int32_t) { return 0; }
int FX_STDCALL FXEndPreScan(int32_t) { return 0; }

int FX_STDCALL FXProcessBuffer(int32_t slot, void* buffer)
{
    if constexpr (avx2Built)
        if (machineHasAvx2())
            zeroUpperHalvesAvx2();
    if (!hostInfo)
        return 0;
    bufferSize = hostInfo->bufferBytes;
    const uint32_t bytesPerSample = hostInfo->bytesPerSample;
    // The sound routines take every frame as left and right: mono, and a
    // count of 0 or of more than two channels, passes through.
    if (hostInfo->channels != 2)
        return 0;
    if (bytesPerSample != 2 && bytesPerSample != 4)
        return 0;
    if (!isSlot(slot) || !buffer)
        return 0;
    // No buffer has 2^31 bytes in a 32-bit process: such a count is a
    // negative one, and its frames would run far past the buffer.
    if (bufferSize > uint32_t{INT32_MAX})
        return 0;
    // Whole frames of two samples: a shift rather than a division, which
    // costs a short buffer's call several nanoseconds.
    const uint32_t frames = bufferSize >> (bytesPerSample == 2 ? 2 : 3);
    return effectProcessBuffer(slot, {buffer, frames, bytesPerSample, hostInfo->bufferPosition});
}

int FX_STDCALL FXOpenSetup(int32_t slot)
{
    if (hostInfo && isSlot(slot))
        setupOpen(slot);
    return 0;
}

// Closes a window that is open even after FXShutDown: one the host left
// open must not outlive the library whose procedure it calls.
int FX_STDCALL FXCloseSetup()
{
    setupClose();
    return 0;
}

int FX_STDCALL FXGetNextParams()
{
    if (hostInfo)
        hostInfo->slot = slotsReserveNext();
    return 0;
}

int FX_STDCALL FXResetParams(int32_t slot)
{
    if (hostInfo)
        slotsReset(slot);
    return 0;
}

int FX_STDCALL FXLoadParams() { return 0; }
int FX_STDCALL FXSaveParams() { return 0; }
int FX_STDCALL FXReCueMT() { return 0; }

int FX_STDCALL FXReceiveParams(const uint8_t* block, int32_t)
{
    if (hostInfo && block)
        paramBlockRead(block);
    return 0;
}

uint32_t FX_STDCALL FXSendParams(uint8_t* block)
{
    return hostInfo && block ? paramBlockWrite(block) : 0;
}

int FX_STDCALL FXChangeRate()
{
    if (!hostInfo)
        return 0;
    librarySampleRate = hostInfo->sampleRate;
    effectRateChanged();
    return 0;
}

int FX_STDCALL FXChangeSMPTEPos()
{
    if (hostInfo)
        smptePositionCopy = hostInfo->smptePosition;
    return 0;
}

int FX_STDCALL FXChangePalette()
{
    if (hostInfo)
        setupChangePalette();
    return 0;
}

int FX_STDCALL FXChangeSamplePos()
{
    if (hostInfo)
        playPositionCopy = hostInfo->playPosition;
    return 0;
}

}  // extern "C"
