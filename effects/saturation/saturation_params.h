// The saturation effect's per-slot parameters, in stored units.
#pragma once

#include <cstdint>

#include "paramrange.h"
#include "slots.h"

struct SaturationParams {
    int16_t satThreshold[slotCount];  // 0.1 dB below full scale
    int16_t satDrive[slotCount];      // 0.1 %
    int16_t satType[slotCount];       // 1 = tape, anything else = tube
    int16_t meterPoint[slotCount];    // 1 = input, 2 = output, anything else = not metered
    int16_t outVolume[slotCount];     // 0.1 dB
    int16_t bypass[slotCount];        // non-zero = on
};
extern SaturationParams saturation;

inline constexpr int16_t satTypeTape = 1;
inline constexpr int16_t satTypeTube = 2;
inline constexpr int16_t meterAtInput = 1;
inline constexpr int16_t meterAtOutput = 2;

// What the panel's sliders allow; values from a block are used as they stand.
inline constexpr ParamRange satThresholdRange{-400, 0};
inline constexpr ParamRange satDriveRange{0, 1000};
inline constexpr ParamRange outVolumeRange{-300, 100};

inline constexpr int16_t satThresholdDefault = -200;
inline constexpr int16_t satDriveDefault = 500;
inline constexpr int16_t satTypeDefault = satTypeTape;
inline constexpr int16_t meterPointDefault = meterAtInput;
inline constexpr int16_t outVolumeDefault = 0;

void saturationResetSlot(int slot);
