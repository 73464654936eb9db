// The record the host shares with a plug-in. Every field is a 32-bit
// little-endian value at a fixed byte offset; handles and pointers are kept
// as 32-bit integers so the same layout compiles for the 32-bit plug-ins, for
// the host program and for the native test build.
#pragma once

#include <cstddef>
#include <cstdint>

struct FXHostInfo {
    uint32_t hostWindow;      // window handle: notifications, owner of setup windows
    uint32_t gdiObject;       // selected into every setup window's DC
    uint32_t logPalette;      // pointer to a LOGPALETTE
    uint32_t trackCount;
    uint32_t sampleRate;
    char effectName[40];
    int32_t slot;             // written by FXGetNextParams
    uint32_t track;           // read by FXOpenSetup
    uint32_t processMode;
    uint32_t bufferBytes;
    uint32_t channels;
    uint32_t bytesPerSample;
    uint32_t unused84;
    uint32_t bufferPosition;  // host frame of the buffer's first frame
    uint32_t playPosition;
    uint32_t smptePosition;
    uint32_t unused100[2];
    uint32_t focusWindow;     // window handle: takes the focus on a right click
};

static_assert(offsetof(FXHostInfo, hostWindow) == 0);
static_assert(offsetof(FXHostInfo, gdiObject) == 4);
static_assert(offsetof(FXHostInfo, logPalette) == 8);
static_assert(offsetof(FXHostInfo, trackCount) == 12);
static_assert(offsetof(FXHostInfo, sampleRate) == 16);
static_assert(offsetof(FXHostInfo, effectName) == 20);
static_assert(offsetof(FXHostInfo, slot) == 60);
static_assert(offsetof(FXHostInfo, track) == 64);
static_assert(offsetof(FXHostInfo, processMode) == 68);
static_assert(offsetof(FXHostInfo, bufferBytes) == 72);
static_assert(offsetof(FXHostInfo, channels) == 76);
static_assert(offsetof(FXHostInfo, bytesPerSample) == 80);
static_assert(offsetof(FXHostInfo, bufferPosition) == 88);
static_assert(offsetof(FXHostInfo, playPosition) == 92);
static_assert(offsetof(FXHostInfo, smptePosition) == 96);
static_assert(offsetof(FXHostInfo, focusWindow) == 108);
static_assert(sizeof(FXHostInfo) == 112);

// Names of the twenty exports with their ordinals, in ordinal order.
struct FXExportName {
    const char* name;
    int ordinal;
};
inline constexpr FXExportName fxExportNames[] = {
    {"FXInit", 10},           {"FXShutDown", 15},      {"FXBegProcess", 20},
    {"FXEndProcess", 25},     {"FXBegPreScan", 30},    {"FXEndPreScan", 35},
    {"FXProcessBuffer", 40},  {"FXOpenSetup", 45},     {"FXCloseSetup", 50},
    {"FXGetNextParams", 55},  {"FXResetParams", 60},   {"FXLoadParams", 65},
    {"FXSaveParams", 70},     {"FXReceiveParams", 75}, {"FXSendParams", 80},
    {"FXChangeRate", 85},     {"FXChangeSMPTEPos", 90}, {"FXChangePalette", 95},
    {"FXChangeSamplePos", 100}, {"FXReCueMT", 105},
};
inline constexpr int fxExportCount = sizeof(fxExportNames) / sizeof(fxExportNames[0]);
static_assert(fxExportCount == 20);
