// The tremolo/autopan's per-slot parameters, in stored units.
#pragma once

#include <cstdint>

#include "paramrange.h"
#include "slots.h"

struct TremoloParams {
    int16_t modSpeed[slotCount];     // 0.01 Hz
    int16_t modDepth[slotCount];     // 0.1 %
    uint8_t modFunction[slotCount];  // 0 sine, 1 triangle, any other square
    uint8_t modMode[slotCount];      // 1 autopan, any other tremolo
    int16_t bypass[slotCount];       // non-zero = on
};
extern TremoloParams tremolo;

inline constexpr ParamRange modSpeedRange{1, 2000};
inline constexpr ParamRange modDepthRange{0, 1000};

inline constexpr int16_t modSpeedDefault = 1000;
inline constexpr int16_t modDepthDefault = 500;

enum ModFunction : uint8_t { modSine = 0, modTriangle = 1, modSquare = 2 };
enum ModMode : uint8_t { modTremolo = 0, modAutopan = 1 };

void tremoloResetSlot(int slot);
