// The ring modulator's per-slot parameters, in stored units, and their rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effectparams.h"
#include "slots.h"

struct RingmodParams {
    int16_t ringFreq[slotCount];   // 1 Hz
    int16_t ringDepth[slotCount];  // 0.1 %
    int16_t lfoSpeed[slotCount];   // 0.01 Hz
    int16_t lfoDepth[slotCount];   // 0.1 %
    int16_t bypass[slotCount];     // non-zero = on
};
extern RingmodParams ringmod;

// One instance's parameters as its sound takes them, in stored units:
// each row below names the field its value goes to.
struct RingmodSettings {
    int ringFreq;
    int ringDepth;
    int lfoSpeed;
    int lfoDepth;

    bool operator==(const RingmodSettings&) const = default;
};

inline constexpr ParamRow ringFreqParam{
    .name = "ringFreq", .label = "Ring Mod Freq", .unit = "Hz", .values = ringmod.ringFreq, .recordOffset = 0,
    .settingsOffset = offsetof(RingmodSettings, ringFreq), .defaultValue = 500, .number = integerField(0, 5000),
    .logarithmic = true};
inline constexpr ParamRow ringDepthParam{
    .name = "ringDepth", .label = "Ring Mod Depth", .unit = "%", .values = ringmod.ringDepth, .recordOffset = 2,
    .settingsOffset = offsetof(RingmodSettings, ringDepth), .defaultValue = 250, .number = percentField(0, 1000)};
inline constexpr ParamRow ringBypassParam{
    .name = "bypass", .label = "Bypass", .values = ringmod.bypass, .recordOffset = 4,
    .number = integerField(0, 1), .choices = offOnChoices, .choiceCount = 2};
inline constexpr ParamRow lfoSpeedParam{
    .name = "lfoSpeed", .label = "LFO Speed", .unit = "Hz", .values = ringmod.lfoSpeed, .recordOffset = 6,
    .settingsOffset = offsetof(RingmodSettings, lfoSpeed), .defaultValue = 500, .number = hundredthsField(1, 5000),
    .logarithmic = true};
inline constexpr ParamRow lfoDepthParam{
    .name = "lfoDepth", .label = "LFO Depth", .unit = "%", .values = ringmod.lfoDepth, .recordOffset = 8,
    .settingsOffset = offsetof(RingmodSettings, lfoDepth), .defaultValue = 0, .number = percentField(0, 1000)};

// Named settings, in ringmod_presets.cpp.
extern const ParamPresets ringmodPresets;

// The rows in the table's order; a buffer's settings are filled from them.
inline constexpr ParamRow ringmodRows[] = {ringFreqParam, ringDepthParam, ringBypassParam, lfoSpeedParam,
                                          lfoDepthParam};
static_assert(fillsEverySetting<RingmodSettings>(ringmodRows));
extern const ParamTable ringmodParamTable;
