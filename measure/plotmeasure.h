// What a setting does, measured: test signals sent through an effect, and
// the curves taken from what comes back. Nothing here knows how the effect
// is called; a pass runner does that (fxrack plot through a library's
// exports, the page through the LV2 plug-in), so this part builds natively,
// for Win32 and for WebAssembly alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effectparams.h"
#include "fourier.h"
#include "plotfigure.h"

namespace measure {

enum class EffectKind { delay, saturation, tremolo, ringmod };

// The kind of figure for the effect name a library reports; false for an
// effect there is no figure for.
bool effectKindFor(const std::string& effectName, EffectKind* kind);
// The names effectKindFor knows, for messages: "\"Delay/Filter/Gate\", ... and
// \"Ring Modulator\"".
std::string plottableEffects();

// One parameter of slot 0 as the plug-in holds it.
struct SettingValue {
    std::string name;
    double typed = 0;   // in the setup window's units
    int stored = 0;     // the record's integer
    std::string text;   // as a user reads it: "500 ms", "tape", "-inf"
};

// A row's stored value as the figure states it.
SettingValue settingValue(const ParamRow& row, int stored);

struct Setting {
    std::vector<SettingValue> values;
    bool curveChosen = false;  // saturation: the user named the curve
    // The value named `name`; 0 when the plug-in has no such parameter.
    double typed(const char* name) const;
    int stored(const char* name) const;
    std::string text() const;  // "name=text" for every value
};

// Interleaved stereo frames of 32-bit samples carrying 24-bit audio.
using FillFrames = std::function<void(uint32_t first, uint32_t count, int32_t* frames)>;
using TakeFrames = std::function<void(uint32_t first, uint32_t count, const int32_t* frames)>;
// One pass of `frames` frames through slot 0 of a freshly loaded plug-in,
// from host position 0, with the setting and then these --set changes.
using RunPass = std::function<bool(const std::vector<std::string>& changes, uint32_t frames, const FillFrames& fill,
                                   const TakeFrames& take, std::string* why)>;

struct MeasureContext {
    uint32_t sampleRate = 44100;
    std::string pluginName;  // for the title, "PELKO.dll"
    std::string effectName;  // as the library reports it
    std::string through;     // for the footnote: how the passes reach the effect and in what samples
};

bool measureFigure(EffectKind kind, const Setting& setting, const MeasureContext& context, const RunPass& run,
                   Figure* figure, std::string* why);

}  // namespace measure
