// The delay's per-slot parameters, in stored units.
#pragma once

#include <cstdint>

#include "paramrange.h"
#include "slots.h"

struct DelayParams {
    int16_t delayTime[slotCount];      // 1 ms; 0 = no delay (gate and filter only)
    int16_t feedback[slotCount];       // 0.1 %
    int16_t eqFreq[slotCount];         // 1 Hz
    int16_t eqType[slotCount];         // 0 none, 1 lowpass, anything else highpass
    int16_t gateThreshold[slotCount];  // 0.1 dB above -100 dB; 0 = gate off
    int16_t gateAttack[slotCount];     // 1 ms
    int16_t gateRelease[slotCount];    // 1 ms
    int16_t dryLevel[slotCount];       // 1 dB, offset by 100
    int16_t wetLevel[slotCount];       // 1 dB, offset by 100
    int16_t bypass[slotCount];         // non-zero = on
};
extern DelayParams delayParams;

// Enforced where the user edits; a block may hold anything.
inline constexpr ParamRange delayTimeRange{0, 2500};
inline constexpr ParamRange feedbackRange{0, 1250};
inline constexpr ParamRange eqFreqRange{20, 20000};
inline constexpr ParamRange gateThresholdRange{0, 1000};
inline constexpr ParamRange gateAttackRange{1, 500};
inline constexpr ParamRange gateReleaseRange{1, 5000};
inline constexpr ParamRange levelRange{0, 112};

inline constexpr int16_t delayTimeDefault = 500;
inline constexpr int16_t feedbackDefault = 250;
inline constexpr int16_t eqFreqDefault = 1000;
inline constexpr int16_t eqTypeDefault = 0;
inline constexpr int16_t gateThresholdDefault = 0;
inline constexpr int16_t gateAttackDefault = 10;
inline constexpr int16_t gateReleaseDefault = 200;
inline constexpr int16_t dryLevelDefault = 100;
inline constexpr int16_t wetLevelDefault = 94;

inline constexpr uint32_t delayRecordSize = 20;

void delayResetSlot(int slot);
