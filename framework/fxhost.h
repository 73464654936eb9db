// The twenty exports and the library-global state they share with the effect.
#pragma once

#include <cstdint>

#include "fxhostinfo.h"

#if defined(_WIN32)
#define FX_STDCALL __stdcall
#else
#define FX_STDCALL
#endif

inline constexpr uint32_t rateBeforeInit = 44100;

extern FXHostInfo* hostInfo;          // the host's record from FXInit until FXShutDown, else null
extern uint32_t hostWindowCopy;       // copies taken once by FXInit
extern uint32_t gdiObjectCopy;
extern uint32_t trackCountCopy;
extern uint32_t librarySampleRate;    // FXInit and FXChangeRate
extern uint32_t bufferSize;           // bufferBytes of the buffer being processed
extern int32_t processingFlag;        // processMode between FXBegProcess and FXEndProcess
extern double fullScale;              // the sample value of 0 dB for FXBegProcess's width; 0 before the first
extern uint32_t playPositionCopy;     // taken note of; nothing depends on them
extern uint32_t smptePositionCopy;

extern "C" {
char* FX_STDCALL FXInit(FXHostInfo* info);
int FX_STDCALL FXShutDown();
int FX_STDCALL FXBegProcess(int32_t slot);
int FX_STDCALL FXEndProcess(int32_t slot);
int FX_STDCALL FXBegPreScan(int32_t slot);
int FX_STDCALL FXEndPreScan(int32_t slot);
int FX_STDCALL FXProcessBuffer(int32_t slot, void* buffer);
int FX_STDCALL FXOpenSetup(int32_t slot);
int FX_STDCALL FXCloseSetup();
int FX_STDCALL FXGetNextParams();
int FX_STDCALL FXResetParams(int32_t slot);
int FX_STDCALL FXLoadParams();
int FX_STDCALL FXSaveParams();
int FX_STDCALL FXReceiveParams(const uint8_t* block, int32_t unused);
uint32_t FX_STDCALL FXSendParams(uint8_t* block);
int FX_STDCALL FXChangeRate();
int FX_STDCALL FXChangeSMPTEPos();
int FX_STDCALL FXChangePalette();
int FX_STDCALL FXChangeSamplePos();
int FX_STDCALL FXReCueMT();
}
