/*
 * Prepares a measurement and hands it to the effect's own code. An effect name is looked up in one
 * table to get its kind; the figure is then cleared and given its headings, and a switch on the
 * kind calls the function that fills the panels, whose result goes back to the caller unchanged.
 * The effect measurements share the helpers here for levels, rounding, time axes and collecting a
 * pass. The pass itself comes in as a callback, so nothing here calls a plug-in directly.
 */
#include "plotmeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "delay_identity.h"
#include "measure_parts.h"
#include "numfield_text.h"
#include "paramtext.h"
#include "ringmod_identity.h"
#include "saturation_identity.h"
#include "tremolo_identity.h"

namespace measure {

namespace {

// The row order is also the order of names in plottableEffects. A new kind needs a row here and a
// case in measureFigure.
const struct {
    const char* effectName;
    EffectKind kind;
} kinds[] = {
    {delayIdentity.displayName, EffectKind::delay},
    {saturationIdentity.displayName, EffectKind::saturation},
    {tremoloIdentity.displayName, EffectKind::tremolo},
    {ringmodIdentity.displayName, EffectKind::ringmod},
};

}  // namespace

// The pattern must take exactly one double. Text beyond 95 characters is cut.
std::string format(const char* pattern, double value)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string withMinus(std::string text)
{
    // The search resumes three bytes on, past the UTF-8 minus just written. Every hyphen in the
    // text is replaced, whether or not a number follows.
    for (size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 3))
        text.replace(at, 1, "\xe2\x88\x92");
    return text;
}

// Half the reference gives about -6 dB. Zero and negative magnitudes both give silentDb, so signed
// samples need fabs first.
double levelDb(double magnitude, double reference)
{
    return magnitude > 0 ? 20 * std::log10(magnitude / reference) : silentDb;
}

// The result lies between 1024 and 4194304, and a larger request gets that upper limit. 30870
// frames become 32768.
uint32_t powerOfTwoAtLeast(double frames)
{
    uint32_t n = 1024;
    while (n < frames && n < (1u << 22))
        n <<= 1;
    return n;
}

// The slack absorbs division error: 0.3 / 0.1 comes out just under 3, yet roundedDown still gives
// 0.3. Down means towards minus infinity, so -23 in tens becomes -30.
double roundedUp(double v, double step) { return std::ceil(v / step - 1e-9) * step; }
double roundedDown(double v, double step) { return std::floor(v / step + 1e-9) * step; }

TimeUnit timeUnitFor(double frames, double rate)
{
    if (frames / rate <= 2.0)
        return {1000.0 / rate, "time (ms)", "ms"};
    return {1.0 / rate, "time (s)", "s"};
}

// Both vectors get their full size before the pass because blocks are stored by absolute frame
// number; the runner must stay within `frames`. Samples keep their integer scale, so levels need
// fullScale24 as reference. A null `right` drops that channel.
bool collect(const RunPass& run, const std::vector<std::string>& changes, uint32_t frames, const FillFrames& fill,
             std::vector<double>* left, std::vector<double>* right, std::string* why)
{
    left->assign(frames, 0);
    if (right)
        right->assign(frames, 0);
    const TakeFrames take = [&](uint32_t first, uint32_t count, const int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            (*left)[first + i] = out[2 * i];
            if (right)
                (*right)[first + i] = out[2 * i + 1];
        }
    };
    return run(changes, frames, fill, take, why);
}

FillFrames constantFill(int32_t value)
{
    return [value](uint32_t, uint32_t count, int32_t* frames) { std::fill(frames, frames + 2 * size_t(count), value); };
}

Series series(const std::string& name, int colour, Style style, bool dashed)
{
    Series s;
    s.name = name;
    s.colour = colour;
    s.style = style;
    s.dashed = dashed;
    return s;
}

std::string plottableEffects()
{
    std::string names;
    const size_t count = sizeof kinds / sizeof kinds[0];
    for (size_t i = 0; i < count; ++i)
        names += std::string(i == 0 ? "" : i + 1 == count ? " and " : ", ") + "\"" + kinds[i].effectName + "\"";
    return names;
}

// `kind` is left untouched when the name is not found.
bool effectKindFor(const std::string& effectName, EffectKind* kind)
{
    for (const auto& k : kinds)
        if (effectName == k.effectName) {
            *kind = k.kind;
            return true;
        }
    return false;
}

SettingValue settingValue(const ParamRow& row, int stored)
{
    SettingValue value;
    value.name = row.name;
    value.stored = stored;
    value.typed = fieldTypedValue(row.number, stored);
    value.text = paramValueText(row, stored);
    // The bool serves as an index that skips a leading minus: "-6" gets its unit, "-inf" and
    // "tape" do not.
    const bool number = std::isdigit(static_cast<unsigned char>(value.text[value.text[0] == '-']));
    if (number && row.unit[0])
        value.text += std::string(" ") + row.unit;
    return value;
}

// A missing parameter and one set to 0 look the same to the caller.
double Setting::typed(const char* name) const
{
    for (const SettingValue& v : values)
        if (v.name == name)
            return v.typed;
    return 0;
}

int Setting::stored(const char* name) const
{
    for (const SettingValue& v : values)
        if (v.name == name)
            return v.stored;
    return 0;
}

std::string Setting::text() const
{
    std::string text;
    for (const SettingValue& v : values) {
        // A value and its unit stay on one line.
        std::string value = v.text;
        // Only spaces inside a value are made non-breaking; the ", " between values still lets the
        // line wrap.
        for (size_t at = value.find(' '); at != std::string::npos; at = value.find(' ', at))
            value.replace(at, 1, "\xc2\xa0");
        text += (text.empty() ? "" : ", ") + v.name + "=" + value;
    }
    return text;
}

bool measureFigure(EffectKind kind, const Setting& setting, const MeasureContext& context, const RunPass& run,
                   Figure* figure, std::string* why)
{
    *figure = Figure();
    figure->title = context.pluginName + " \xe2\x80\x94 " + context.effectName;
    figure->subtitle = withMinus(setting.text());
    figure->footnote =
        "Measured through " + context.through + ", " + std::to_string(context.sampleRate) + " frames per second";
    switch (kind) {
    case EffectKind::saturation:
        return measureSaturation(setting, context, figure, run, why);
    case EffectKind::tremolo:
        return measureTremolo(setting, context, figure, run, why);
    case EffectKind::ringmod:
        return measureRingmod(setting, context, figure, run, why);
    case EffectKind::delay:
        return measureDelay(setting, context, figure, run, why);
    }
    // Reached only by a value outside the enumerators, and `why` is then left as it was.
    return false;
}

}  // namespace measure
