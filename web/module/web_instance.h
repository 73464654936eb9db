// One instance of the effect's LV2 plug-in as the page's module drives it:
// the memory of its ports and the descriptor's handle. effect_module.cpp
// hands instances to the page; effect_plot.cpp runs its passes in them.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>

inline constexpr uint32_t webBlockFrames = 65536;  // the most one run takes
inline constexpr int webMaxParams = 16;
inline constexpr int webMaxMeters = 2;

struct WebInstance {
    const LV2_Descriptor* plugin = nullptr;
    LV2_Handle handle = nullptr;
    float controls[webMaxParams] = {};  // the control ports, in the window's units
    float meters[webMaxMeters] = {};
    float in[2][webBlockFrames] = {};
    float out[2][webBlockFrames] = {};
};

// A new instance, activated (silence, position 0), its parameters at their
// defaults; null when memory fails.
WebInstance* webInstanceCreate(uint32_t sampleRate);
void webInstanceDestroy(WebInstance* self);
// NAME=VALUE as fxrack's --set takes it; false with the one-line reason.
bool webInstanceSet(WebInstance& self, const char* name, const char* text, std::string* why);
// A row's stored value as the plug-in stores its port's value, and the port
// value that stores one.
int webInstanceStored(const WebInstance& self, int row);
void webInstanceSetStored(WebInstance& self, int row, int stored);
// `frames` (at most webBlockFrames) of the input into the output.
void webInstanceRun(WebInstance& self, uint32_t frames);
