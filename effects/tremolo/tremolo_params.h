// The tremolo/autopan's per-slot parameters, in stored units, and their rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effectparams.h"
#include "slots.h"

struct TremoloParams {
    int16_t modSpeed[slotCount];     // 0.01 Hz
    int16_t modDepth[slotCount];     // 0.1 %
    uint8_t modFunction[slotCount];  // 0 sine, 1 triangle, any other square
    uint8_t modMode[slotCount];      // 1 autopan, any other tremolo
    int16_t bypass[slotCount];       // non-zero = on
};
extern TremoloParams tremolo;

// One instance's parameters as its sound takes them, in stored units:
// each row below names the field its value goes to.
struct TremoloSettings {
    int modSpeed;
    int modDepth;
    int modFunction;
    int modMode;

    bool operator==(const TremoloSettings&) const = default;
};

enum ModFunction : uint8_t { modSine = 0, modTriangle = 1, modSquare = 2 };
enum ModMode : uint8_t { modTremolo = 0, modAutopan = 1 };

inline constexpr ParamChoice modFunctionChoices[] = {
    {"sine", modSine, "Sine"}, {"triangle", modTriangle, "Triangle"}, {"square", modSquare, "Square"}};
inline constexpr ParamChoice modModeChoices[] = {{"tremolo", modTremolo, "Tremolo"}, {"autopan", modAutopan, "Autopan"}};

// Record: function (1 byte), mode (1 byte), speed, depth, bypass (signed 16-bit).
inline constexpr ParamRow modFunctionParam{
    .name = "modFunction", .label = "Modulation Function", .bytes = tremolo.modFunction, .recordOffset = 0,
    .settingsOffset = offsetof(TremoloSettings, modFunction), .defaultValue = modSine, .number = integerField(0, 2),
    .choices = modFunctionChoices, .choiceCount = 3};
inline constexpr ParamRow modModeParam{
    .name = "modMode", .label = "Modulation Mode", .bytes = tremolo.modMode, .recordOffset = 1,
    .settingsOffset = offsetof(TremoloSettings, modMode), .defaultValue = modTremolo, .number = integerField(0, 1),
    .choices = modModeChoices, .choiceCount = 2};
inline constexpr ParamRow modSpeedParam{
    .name = "modSpeed", .label = "Modulation Speed", .unit = "Hz", .values = tremolo.modSpeed, .recordOffset = 2,
    .settingsOffset = offsetof(TremoloSettings, modSpeed), .defaultValue = 1000, .number = hundredthsField(1, 2000),
    .logarithmic = true};
inline constexpr ParamRow modDepthParam{
    .name = "modDepth", .label = "Modulation Depth/Width", .unit = "%", .values = tremolo.modDepth, .recordOffset = 4,
    .settingsOffset = offsetof(TremoloSettings, modDepth), .defaultValue = 500, .number = percentField(0, 1000)};
inline constexpr ParamRow tremoloBypassParam{
    .name = "bypass", .label = "Bypass", .values = tremolo.bypass, .recordOffset = 6,
    .number = integerField(0, 1), .choices = offOnChoices, .choiceCount = 2};

// Named settings, in tremolo_presets.cpp.
extern const ParamPresets tremoloPresets;

// The rows in the table's order; a buffer's settings are filled from them.
inline constexpr ParamRow tremoloRows[] = {modFunctionParam, modModeParam, modSpeedParam, modDepthParam,
                                          tremoloBypassParam};
static_assert(fillsEverySetting<TremoloSettings>(tremoloRows));
extern const ParamTable tremoloParamTable;

// The oldest format stores the speed in tenths of a hertz.
void tremoloReadRecord(const BlockFormat& format, int slot, const uint8_t* record);
