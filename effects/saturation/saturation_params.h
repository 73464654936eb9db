// The saturation effect's per-slot parameters, in stored units, and their rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effectparams.h"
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

// One instance's parameters as its sound takes them, in stored units:
// each row below names the field its value goes to.
struct SaturationSettings {
    int satThreshold;
    int satDrive;
    int satType;
    int meterPoint;
    int outVolume;
    int bypass;
};

inline constexpr int16_t satTypeTape = 1;
inline constexpr int16_t satTypeTube = 2;
inline constexpr int16_t meterAtInput = 1;
inline constexpr int16_t meterAtOutput = 2;

// Tenths of a decibel, shown and typed with one decimal.
constexpr NumberField decibelTenthsField(int16_t minimum, int16_t maximum)
{
    return {.minimum = minimum, .maximum = maximum, .form = FieldForm::fixedDecimals, .decimals = 1,
            .inputFactor = 10};
}

// Labelled as the panel letters its lamps.
inline constexpr ParamChoice satTypeChoices[] = {{"tape", satTypeTape, "tape"}, {"tube", satTypeTube, "tube"}};
inline constexpr ParamChoice meterPointChoices[] = {{"input", meterAtInput, "in"}, {"output", meterAtOutput, "out"}};

// The ranges are what the panel's sliders allow; values from a block are
// used as they stand.
inline constexpr ParamRow satThresholdParam{
    .name = "satThreshold", .label = "Threshold", .unit = "dB", .values = saturation.satThreshold, .recordOffset = 0,
    .settingsOffset = offsetof(SaturationSettings, satThreshold), .defaultValue = -200,
    .number = decibelTenthsField(-400, 0)};
inline constexpr ParamRow satDriveParam{
    .name = "satDrive", .label = "Drive", .unit = "%", .values = saturation.satDrive, .recordOffset = 2,
    .settingsOffset = offsetof(SaturationSettings, satDrive), .defaultValue = 500, .number = percentField(0, 1000)};
inline constexpr ParamRow satBypassParam{
    .name = "bypass", .label = "Bypass", .values = saturation.bypass, .recordOffset = 4,
    .settingsOffset = offsetof(SaturationSettings, bypass), .number = integerField(0, 1), .choices = offOnChoices,
    .choiceCount = 2};
inline constexpr ParamRow satTypeParam{
    .name = "satType", .label = "Type", .values = saturation.satType, .recordOffset = 6,
    .settingsOffset = offsetof(SaturationSettings, satType), .defaultValue = satTypeTape, .number = integerField(1, 2),
    .choices = satTypeChoices, .choiceCount = 2, .choicesOnly = true};
inline constexpr ParamRow meterPointParam{
    .name = "meterPoint", .label = "Meter", .values = saturation.meterPoint, .recordOffset = 8,
    .settingsOffset = offsetof(SaturationSettings, meterPoint), .defaultValue = meterAtInput,
    .number = integerField(1, 2), .choices = meterPointChoices, .choiceCount = 2, .choicesOnly = true};
inline constexpr ParamRow outVolumeParam{
    .name = "outVolume", .label = "Output", .unit = "dB", .values = saturation.outVolume, .recordOffset = 10,
    .settingsOffset = offsetof(SaturationSettings, outVolume), .defaultValue = 0,
    .number = decibelTenthsField(-300, 100)};

// Named settings, in saturation_presets.cpp.
extern const ParamPresets saturationPresets;

// The rows in the table's order; a buffer's settings are filled from them.
inline constexpr ParamRow saturationRows[] = {satThresholdParam, satDriveParam,   satBypassParam,
                                             satTypeParam,      meterPointParam, outVolumeParam};
static_assert(fillsEverySetting<SaturationSettings>(saturationRows));
extern const ParamTable saturationParamTable;
