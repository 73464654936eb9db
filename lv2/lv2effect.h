// What the LV2 build of one effect adds to the effect's own code: its URI
// and plug-in class, and for the saturation effect its meter outputs.
#pragma once

#include <cstdint>

struct Lv2Effect {
    const char* uri;
    const char* bundle;        // folder name without ".lv2", and the .so's name
    const char* pluginClass;   // lv2:DelayPlugin, ...
    int meterCount = 0;        // output control ports after the parameters
    const char* const* meterSymbols = nullptr;
    const char* const* meterNames = nullptr;
    // The levels to show after a run of the slot that ended before `position`.
    void (*readMeters)(int slot, uint32_t position, float* levels) = nullptr;
};
extern const Lv2Effect lv2Effect;
