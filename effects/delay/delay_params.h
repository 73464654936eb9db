// The delay's per-slot parameters, in stored units, and their rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effectparams.h"
#include "slots.h"

// One array per parameter, indexed by slot. The address of an array also identifies its parameter
// when an edit looks up what to clear, so no two rows may share one.
struct DelayParams {
    int16_t delayTime[slotCount];      // 1 ms; 0 = no delay (gate and filter only)
    // Times 0.001 this is the gain: 250 gives 0.25. The row allows up to 1250, a gain of 1.25 at
    // which repeats grow until the limit on what enters a line holds them.
    int16_t feedback[slotCount];       // 0.1 %
    int16_t eqFreq[slotCount];         // 1 Hz
    int16_t eqType[slotCount];         // 0 none, 1 lowpass, anything else highpass
    // For example 760 is 760 x 0.1 - 100 = -24 dB, about 0.063 of full scale.
    int16_t gateThreshold[slotCount];  // 0.1 dB above -100 dB; 0 = gate off
    // The routine takes an attack or release below 1 as 1, which keeps its rates finite.
    int16_t gateAttack[slotCount];     // 1 ms
    int16_t gateRelease[slotCount];    // 1 ms
    // For example 94 is -6 dB, a gain of about 0.5, and 100 is unity.
    int16_t dryLevel[slotCount];       // 1 dB, offset by 100
    int16_t wetLevel[slotCount];       // 1 dB, offset by 100
    int16_t bypass[slotCount];         // non-zero = on
};
// Its arrays have static storage, so their addresses are constant expressions and the rows below
// can be constexpr.
extern DelayParams delayParams;

// One instance's parameters as its sound takes them, in stored units:
// each row below names the field its value goes to.
struct DelaySettings {
    int delayTime;
    int feedback;
    int eqFreq;
    int eqType;
    int gateThreshold;
    int gateAttack;
    int gateRelease;
    int dryLevel;
    int wetLevel;

    bool operator==(const DelaySettings&) const = default;
};

// A level: 1 dB steps offset by 100, 0 shown as "-Inf".
constexpr NumberField levelField()
{
    // A level of -6 dB is stored as -6 + 100 = 94; the maximum of 112 is +12 dB.
    return {.minimum = 0, .maximum = 112, .form = FieldForm::integer, .inputOffset = 100, .inputFactor = 1,
            .zeroText = "-Inf"};
}

inline constexpr ParamChoice eqTypeChoices[] = {
    {"off", 0, "Off"}, {"lowpass", 1, "Lowpass (12dB/oct)"}, {"highpass", 2, "Highpass (12dB/oct)"}};
inline constexpr ParamChoice gateOffChoice[] = {{"off", 0}};
inline constexpr ParamChoice silentChoice[] = {{"-inf", 0}};

// Both formats hold the ten little-endian fields at these offsets.
inline constexpr ParamRow delayTimeParam{
    .name = "delayTime", .label = "Delay Time", .unit = "ms", .values = delayParams.delayTime, .recordOffset = 0,
    .settingsOffset = offsetof(DelaySettings, delayTime), .defaultValue = 500, .number = integerField(0, 2500)};
inline constexpr ParamRow feedbackParam{
    .name = "feedback", .label = "Feedback", .unit = "%", .values = delayParams.feedback, .recordOffset = 2,
    .settingsOffset = offsetof(DelaySettings, feedback), .defaultValue = 250, .number = percentField(0, 1250)};
inline constexpr ParamRow eqFreqParam{
    .name = "eqFreq", .label = "Feedback EQ Freq", .unit = "Hz", .values = delayParams.eqFreq, .recordOffset = 4,
    .settingsOffset = offsetof(DelaySettings, eqFreq), .defaultValue = 1000, .number = integerField(20, 20000),
    .logarithmic = true};
inline constexpr ParamRow eqTypeParam{
    .name = "eqType", .label = "Feedback EQ Type", .values = delayParams.eqType, .recordOffset = 6,
    .settingsOffset = offsetof(DelaySettings, eqType), .defaultValue = 0, .number = integerField(0, 2),
    .choices = eqTypeChoices, .choiceCount = 3};
inline constexpr ParamRow gateThresholdParam{
    .name = "gateThreshold", .label = "Trigger Threshold", .unit = "dB", .values = delayParams.gateThreshold,
    .recordOffset = 8,
    .settingsOffset = offsetof(DelaySettings, gateThreshold), .defaultValue = 0,
    .number = {.minimum = 0, .maximum = 1000, .form = FieldForm::fixedDecimals, .decimals = 1,
               .inputOffset = 100, .inputFactor = 10, .zeroText = "-Inf"},
    .choices = gateOffChoice, .choiceCount = 1};
inline constexpr ParamRow gateAttackParam{
    .name = "gateAttack", .label = "Trigger Attack", .unit = "ms", .values = delayParams.gateAttack, .recordOffset = 10,
    .settingsOffset = offsetof(DelaySettings, gateAttack), .defaultValue = 10, .number = integerField(1, 500)};
inline constexpr ParamRow gateReleaseParam{
    .name = "gateRelease", .label = "Trigger Release", .unit = "ms", .values = delayParams.gateRelease,
    .recordOffset = 12,
    .settingsOffset = offsetof(DelaySettings, gateRelease), .defaultValue = 200, .number = integerField(1, 5000)};
inline constexpr ParamRow dryLevelParam{
    .name = "dryLevel", .label = "Dry Volume", .unit = "dB", .values = delayParams.dryLevel, .recordOffset = 14,
    .settingsOffset = offsetof(DelaySettings, dryLevel), .defaultValue = 100, .number = levelField(),
    .choices = silentChoice, .choiceCount = 1};
inline constexpr ParamRow wetLevelParam{
    .name = "wetLevel", .label = "Wet Volume", .unit = "dB", .values = delayParams.wetLevel, .recordOffset = 16,
    .settingsOffset = offsetof(DelaySettings, wetLevel), .defaultValue = 94, .number = levelField(),
    .choices = silentChoice, .choiceCount = 1};
inline constexpr ParamRow delayBypassParam{
    .name = "bypass", .label = "Bypass", .values = delayParams.bypass, .recordOffset = 18,
    .number = integerField(0, 1), .choices = offOnChoices, .choiceCount = 2};

// Ten fields of two bytes, the last at offset 18. A further field must raise this.
inline constexpr uint32_t delayRecordSize = 20;

// Named settings, in delay_presets.cpp.
extern const ParamPresets delayPresets;

// The rows in the table's order; a buffer's settings are filled from them.
inline constexpr ParamRow delayRows[] = {
    delayTimeParam,  feedbackParam,    eqFreqParam,   eqTypeParam,   gateThresholdParam,
    gateAttackParam, gateReleaseParam, dryLevelParam, wetLevelParam, delayBypassParam,
};
static_assert(fillsEverySetting<DelaySettings>(delayRows));
extern const ParamTable delayParamTable;
