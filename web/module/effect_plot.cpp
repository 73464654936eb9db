// The figure of what a setting does, as fxrack plot measures it: the same
// measurement (measure/), its passes run through fresh instances of the
// page's plug-in in runs of 4096 frames, as fxrack plot runs a library in
// buffers of 4096, with the 24-bit test signals handed over as floats and
// taken back as the LV2 build converts them. The page draws it from JSON.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "lv2effect.h"
#include "module_json.h"
#include "plotmeasure.h"
#include "samples24.h"
#include "web_instance.h"

namespace {

constexpr uint32_t passFrames = 4096;

const ParamTable& table() { return *effectHooks.params; }

// The setting as the figure states it, the effect not bypassed: A/B is the
// page's way of listening, not part of what is measured.
measure::Setting settingOf(const WebInstance& instance, bool curveChosen)
{
    measure::Setting setting;
    for (int r = 0; r < table().rowCount && r < webMaxParams; ++r) {
        const ParamRow& row = table().rows[r];
        setting.values.push_back(measure::settingValue(row, lv2IsEnabledRow(row) ? 0 : webInstanceStored(instance, r)));
    }
    setting.curveChosen = curveChosen;
    return setting;
}

bool runPass(const measure::Setting& setting, uint32_t rate, const std::vector<std::string>& changes, uint32_t frames,
             const measure::FillFrames& fill, const measure::TakeFrames& take, std::string* why)
{
    WebInstance* pass = webInstanceCreate(rate);
    if (!pass) {
        *why = "no memory for a measuring instance";
        return false;
    }
    for (int r = 0; r < table().rowCount && r < webMaxParams; ++r)
        webInstanceSetStored(*pass, r, setting.values[r].stored);
    bool ok = true;
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        ok = ok && webInstanceSet(*pass, change.substr(0, equals).c_str(), change.c_str() + equals + 1, why);
    }
    std::vector<int32_t> samples(2 * passFrames);
    for (uint32_t done = 0; ok && done < frames; done += passFrames) {
        const uint32_t count = frames - done < passFrames ? frames - done : passFrames;
        fill(done, count, samples.data());
        for (uint32_t i = 0; i < count; ++i) {
            pass->in[0][i] = floatFromSample32(samples[2 * i]);
            pass->in[1][i] = floatFromSample32(samples[2 * i + 1]);
        }
        webInstanceRun(*pass, count);
        for (uint32_t i = 0; i < count; ++i) {
            samples[2 * i] = floatToSample32(pass->out[0][i]);
            samples[2 * i + 1] = floatToSample32(pass->out[1][i]);
        }
        take(done, count, samples.data());
    }
    webInstanceDestroy(pass);
    return ok;
}

// An array of `values`, each written by `appendOne`.
template <typename Value, typename Append>
void appendArray(std::string& json, const char* name, const std::vector<Value>& values, Append appendOne)
{
    appendName(json, name);
    json += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            json += ',';
        appendOne(json, values[i]);
    }
    json += "],";
}

void appendAxis(std::string& json, const char* name, const measure::Axis& axis)
{
    appendName(json, name);
    json += '{';
    appendField(json, "label", axis.label);
    appendNumber(json, "lowest", axis.lowest);
    appendNumber(json, "highest", axis.highest);
    appendFlag(json, "log", axis.scale == measure::Scale::log);
    appendFlag(json, "kilo", axis.kilo);
    closeObject(json);
    json += ',';
}

const char* styleName(measure::Style style)
{
    switch (style) {
    case measure::Style::stems:
        return "stems";
    case measure::Style::dots:
        return "dots";
    case measure::Style::line:
        break;
    }
    return "line";
}

void appendSeries(std::string& json, const measure::Series& series)
{
    json += '{';
    appendField(json, "name", series.name);
    appendArray(json, "x", series.x, appendNumberValue);
    appendArray(json, "y", series.y, appendNumberValue);
    const measure::Colour colour = measure::seriesColour(series.colour);
    char rgb[24];
    std::snprintf(rgb, sizeof rgb, "rgb(%d,%d,%d)", colour.red, colour.green, colour.blue);
    appendField(json, "colour", rgb);
    appendField(json, "style", styleName(series.style));
    appendFlag(json, "dashed", series.dashed);
    appendFlag(json, "legend", series.legend);
    closeObject(json);
}

void appendMark(std::string& json, const measure::Mark& mark)
{
    json += '{';
    appendFlag(json, "vertical", mark.vertical);
    appendNumber(json, "at", mark.at);
    appendField(json, "label", mark.label);
    closeObject(json);
}

void appendPanel(std::string& json, const measure::Panel& panel)
{
    json += '{';
    appendField(json, "id", panel.id);
    appendField(json, "title", panel.title);
    appendAxis(json, "x", panel.x);
    appendAxis(json, "y", panel.y);
    appendArray(json, "series", panel.series, appendSeries);
    appendArray(json, "marks", panel.marks, appendMark);
    appendArray(json, "notes", panel.notes, appendQuoted);
    appendNumber(json, "column", panel.column);
    appendNumber(json, "row", panel.row);
    appendNumber(json, "columnSpan", panel.columnSpan);
    closeObject(json);
}

std::string figureJson(const measure::Figure& figure)
{
    std::string json = "{";
    appendField(json, "title", figure.title);
    appendField(json, "subtitle", figure.subtitle);
    appendField(json, "footnote", figure.footnote);
    appendNumber(json, "columns", figure.columns);
    appendNumber(json, "rows", figure.rows);
    appendArray(json, "panels", figure.panels, appendPanel);
    closeObject(json);
    return json;
}

std::string lastFigure;

}  // namespace

extern "C" {

// What the setting `instance` holds does, measured at `rate` (the saturation
// shows the one curve it names only where `curveChosen`, as fxrack plot does
// once a curve is named): the figure as JSON, or with `asCsv` as fxrack
// plot's --data writes it; {"error": why} or "error: why" when a pass fails.
// Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* fx_plot(WebInstance* instance, uint32_t rate, int curveChosen, int asCsv)
{
    measure::EffectKind kind;
    std::string why = std::string("no figure for ") + effectHooks.identity->displayName;
    measure::Figure figure;
    const measure::Setting setting = settingOf(*instance, curveChosen != 0);
    measure::MeasureContext context;
    context.sampleRate = rate;
    context.pluginName = effectHooks.identity->lv2Bundle;
    context.effectName = effectHooks.identity->displayName;
    context.through = "the effect's LV2 plug-in in this page: floats carrying 24-bit audio";
    const measure::RunPass run = [&](const std::vector<std::string>& changes, uint32_t frames,
                                     const measure::FillFrames& fill, const measure::TakeFrames& take,
                                     std::string* w) { return runPass(setting, rate, changes, frames, fill, take, w); };
    if (!measure::effectKindFor(effectHooks.identity->displayName, &kind) ||
        !measure::measureFigure(kind, setting, context, run, &figure, &why)) {
        lastFigure = asCsv ? "error: " + why : "{\"error\":";
        if (!asCsv) {
            appendQuoted(lastFigure, why);
            lastFigure += '}';
        }
        return lastFigure.c_str();
    }
    measure::noteCurvesOnEachOther(&figure);
    lastFigure = asCsv ? measure::figureCsv(figure) : figureJson(figure);
    return lastFigure.c_str();
}

// The ticks of an axis at about `count` of them, as fxrack plot's picture
// places and labels them: [[value, "label"], ...].
EMSCRIPTEN_KEEPALIVE const char* fx_axis_ticks(double lowest, double highest, int log, int kilo, int count)
{
    measure::Axis axis;
    axis.lowest = lowest;
    axis.highest = highest;
    axis.scale = log ? measure::Scale::log : measure::Scale::linear;
    axis.kilo = kilo != 0;
    lastFigure = "[";
    for (const auto& [value, label] : measure::labelledTicks(axis, count)) {
        lastFigure += lastFigure.size() > 1 ? ",[" : "[";
        appendNumberValue(lastFigure, value);
        lastFigure += ',';
        appendQuoted(lastFigure, label);
        lastFigure += ']';
    }
    lastFigure += ']';
    return lastFigure.c_str();
}

}  // extern "C"
