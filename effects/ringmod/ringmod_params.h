// The ring modulator's per-slot parameters, in stored units.
#pragma once

#include <cstdint>

#include "paramrange.h"
#include "slots.h"

struct RingmodParams {
    int16_t ringFreq[slotCount];   // 1 Hz
    int16_t ringDepth[slotCount];  // 0.1 %
    int16_t lfoSpeed[slotCount];   // 0.01 Hz
    int16_t lfoDepth[slotCount];   // 0.1 %
    int16_t bypass[slotCount];     // non-zero = on
};
extern RingmodParams ringmod;

inline constexpr ParamRange ringFreqRange{0, 5000};
inline constexpr ParamRange ringDepthRange{0, 1000};
inline constexpr ParamRange lfoSpeedRange{1, 5000};
inline constexpr ParamRange lfoDepthRange{0, 1000};

inline constexpr int16_t ringFreqDefault = 500;
inline constexpr int16_t ringDepthDefault = 250;
inline constexpr int16_t lfoSpeedDefault = 500;
inline constexpr int16_t lfoDepthDefault = 0;

void ringmodResetSlot(int slot);
