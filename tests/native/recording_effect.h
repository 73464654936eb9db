// A stand-in effect that records every hook call the framework makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HookCall {
    std::string hook;
    int slot;
    bool operator==(const HookCall& o) const { return hook == o.hook && slot == o.slot; }
};

extern std::vector<HookCall> hookCalls;
extern int16_t recordedValue[44];      // the one parameter each slot has
inline constexpr int16_t recordedDefault = 7;
