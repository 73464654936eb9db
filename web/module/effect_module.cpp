// One effect as the page runs it, built to WebAssembly: instances of the
// effect's engine, each with its record, rate, position and bypass fade, fed
// float audio converted as the LV2 build converts it (32-bit buffers
// carrying 24-bit audio with a float chain's headroom, run in pieces of the
// same length, the bypass faded alike), so that the page and the LV2 bundle
// write the same samples at the same block length. The parameter
// table goes to the page as JSON, and settings are read and shown by the
// table's own text routines, as fxrack's --set reads them.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bypassfade.h"
#include "effectengine.h"
#include "effecthooks.h"
#include "effectparams.h"
#include "kernelpath.h"
#include "lv2effect.h"
#include "paramtext.h"
#include "samples24.h"

namespace {

constexpr uint32_t pieceFrames = 8192;  // as the LV2 build runs its pieces
constexpr int maxMeters = 2;
constexpr double fullScale24 = 8388608.0;

struct WebInstance {
    void* effect = nullptr;
    uint32_t sampleRate = 0;
    uint32_t position = 0;  // host frame of the next run's first frame
    uint8_t record[maxRecordSize] = {};
    float in[2][pieceFrames] = {};
    float out[2][pieceFrames] = {};
    int32_t samples[2 * pieceFrames] = {};
    float meters[maxMeters] = {};
    BypassFade fade;
};

const ParamTable& table() { return *effectHooks.params; }

bool enabled(const WebInstance& self)
{
    for (int r = 0; r < table().rowCount; ++r)
        if (lv2IsEnabledRow(table().rows[r]))
            return recordValue(self.record, table().rows[r]) == 0;
    return true;
}

void appendQuoted(std::string& json, const char* text)
{
    json += '"';
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            json += '\\';
        if (static_cast<unsigned char>(*c) < 0x20)
            continue;
        json += *c;
    }
    json += '"';
}

void appendField(std::string& json, const char* name, const char* text)
{
    appendQuoted(json, name);
    json += ':';
    appendQuoted(json, text);
    json += ',';
}

void appendNumber(std::string& json, const char* name, double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    appendQuoted(json, name);
    json += ':';
    json += text;
    json += ',';
}

void closeObject(std::string& json)
{
    if (json.back() == ',')
        json.back() = '}';
    else
        json += '}';
}

// A row as the page builds its control from it: stored range and default,
// the typed value and text of each stored value the page needs, choices.
void appendRow(std::string& json, const ParamRow& row)
{
    json += '{';
    appendField(json, "name", row.name);
    appendField(json, "label", *row.label ? row.label : row.name);
    appendField(json, "unit", row.unit);
    appendField(json, "range", paramRangeText(row).c_str());
    appendField(json, "accepted", paramAcceptedText(row).c_str());
    appendNumber(json, "minimum", row.number.minimum);
    appendNumber(json, "maximum", row.number.maximum);
    appendNumber(json, "defaultValue", row.defaultValue);
    appendField(json, "defaultText", paramValueText(row, row.defaultValue).c_str());
    appendNumber(json, "typedDefault", fieldTypedValue(row.number, row.defaultValue));
    appendNumber(json, "typedMinimum", fieldTypedValue(row.number, row.number.minimum));
    appendNumber(json, "typedMaximum", fieldTypedValue(row.number, row.number.maximum));
    appendNumber(json, "inputFactor", row.number.inputFactor);
    appendNumber(json, "decimals", row.number.decimals);
    if (row.number.zeroText)
        appendField(json, "zeroText", row.number.zeroText);
    json += "\"choicesOnly\":";
    json += row.choicesOnly ? "true," : "false,";
    // Every stored value has a name: the page offers the names alone.
    json += "\"allNamed\":";
    json += row.choiceCount > 0 && row.choiceCount == row.number.maximum - row.number.minimum + 1 ? "true," : "false,";
    json += "\"bypass\":";
    json += lv2IsEnabledRow(row) ? "true," : "false,";
    json += "\"choices\":[";
    for (int c = 0; c < row.choiceCount; ++c) {
        json += c ? ",{" : "{";
        appendField(json, "name", row.choices[c].name);
        appendNumber(json, "stored", row.choices[c].stored);
        closeObject(json);
    }
    json += "]}";
}

std::string describe()
{
    std::string json = "{";
    appendField(json, "displayName", effectHooks.displayName);
    appendField(json, "uri", lv2Effect.uri);
    appendField(json, "bundle", lv2Effect.bundle);
    appendNumber(json, "blockFrames", pieceFrames);
    json += "\"meters\":[";
    for (int m = 0; m < lv2Effect.meterCount; ++m) {
        if (m)
            json += ',';
        appendQuoted(json, lv2Effect.meterNames[m]);
    }
    json += "],\"rows\":[";
    for (int r = 0; r < table().rowCount; ++r) {
        if (r)
            json += ',';
        appendRow(json, table().rows[r]);
    }
    json += "],\"presets\":[";
    const ParamPresets* presets = table().presets;
    for (int p = 0; presets && p < presets->count; ++p) {
        json += p ? ",{" : "{";
        appendField(json, "name", presets->rows[p].name);
        appendField(json, "settings", presets->rows[p].settings);
        closeObject(json);
    }
    json += "]}";
    return json;
}

std::string lastText;  // what the last call that returns text returned

}  // namespace

extern "C" {

// The effect and its table as JSON, valid until the next call that returns text.
EMSCRIPTEN_KEEPALIVE const char* fx_describe()
{
    lastText = describe();
    return lastText.c_str();
}

// A new instance at silence, its parameters at their defaults; null when
// memory fails.
EMSCRIPTEN_KEEPALIVE WebInstance* fx_create(uint32_t sampleRate)
{
    auto* self = new (std::nothrow) WebInstance;
    if (!self)
        return nullptr;
    self->sampleRate = sampleRate >= 1 ? sampleRate : 44100;
    recordSetDefaults(table(), self->record);
    self->effect = effectEngine.create(self->sampleRate);
    if (!self->effect) {
        delete self;
        return nullptr;
    }
    return self;
}

EMSCRIPTEN_KEEPALIVE void fx_destroy(WebInstance* self)
{
    if (!self)
        return;
    effectEngine.destroy(self->effect);
    delete self;
}

// Back to silence at the start of the timeline.
EMSCRIPTEN_KEEPALIVE void fx_restart(WebInstance* self)
{
    effectEngine.silence(self->effect);
    self->position = 0;
    self->fade = {};
}

// The input and output frames of one run: left then right, fx_block_frames()
// of each.
EMSCRIPTEN_KEEPALIVE float* fx_input(WebInstance* self) { return self->in[0]; }
EMSCRIPTEN_KEEPALIVE float* fx_output(WebInstance* self) { return self->out[0]; }
EMSCRIPTEN_KEEPALIVE uint32_t fx_block_frames() { return pieceFrames; }

// A setting NAME=VALUE as --set takes it: null when stored, else the
// one-line reason.
EMSCRIPTEN_KEEPALIVE const char* fx_set(WebInstance* self, const char* name, const char* text)
{
    const ParamRow* row = paramRowNamed(table(), name);
    if (!row) {
        lastText = std::string("no parameter ") + name + " (" + paramNames(table()) + ")";
        return lastText.c_str();
    }
    int stored = 0;
    char why[256];
    if (!parseParamValue(*row, text, &stored, why, sizeof why)) {
        lastText = std::string(name) + ": " + why;
        return lastText.c_str();
    }
    recordStore(self->record, *row, stored);
    return nullptr;
}

// A row's stored value, read and written as the record holds it.
EMSCRIPTEN_KEEPALIVE int fx_get_stored(WebInstance* self, int row)
{
    return row >= 0 && row < table().rowCount ? recordValue(self->record, table().rows[row]) : 0;
}
EMSCRIPTEN_KEEPALIVE void fx_set_stored(WebInstance* self, int row, int stored)
{
    if (row >= 0 && row < table().rowCount)
        recordStore(self->record, table().rows[row], heldTo(stored, table().rows[row]));
}

// A stored value as the setup window shows it ("0.28", "-Inf", "lowpass").
EMSCRIPTEN_KEEPALIVE const char* fx_value_text(int row, int stored)
{
    lastText = row >= 0 && row < table().rowCount ? paramValueText(table().rows[row], stored) : "";
    return lastText.c_str();
}

// `frames` (at most fx_block_frames()) of the input into the output, as the
// LV2 build runs a piece: the effect runs on the input, bypassed or not, and
// the bypass fades between the input and the effect's output.
EMSCRIPTEN_KEEPALIVE void fx_run(WebInstance* self, uint32_t frames)
{
    const uint32_t count = frames < pieceFrames ? frames : pieceFrames;
    const bool wet = enabled(*self);
    bypassFadeFollow(self->fade, self->sampleRate, wet);
    // The record as the effect runs it: never bypassed.
    uint8_t running[maxRecordSize];
    std::memcpy(running, self->record, sizeof running);
    for (int r = 0; r < table().rowCount; ++r)
        if (lv2IsEnabledRow(table().rows[r]))
            recordStore(running, table().rows[r], 0);
    for (uint32_t f = 0; f < count; ++f) {
        self->samples[2 * f] = floatToSample32(self->in[0][f]);
        self->samples[2 * f + 1] = floatToSample32(self->in[1][f]);
    }
    effectEngine.process(self->effect, running, {self->samples, count, 4, self->position},
                         {.sampleRate = self->sampleRate, .fullScale = fullScale24});
    const float* const in[2] = {self->in[0], self->in[1]};
    float* const out[2] = {self->out[0], self->out[1]};
    bypassFadePiece(self->fade, in, self->samples, out, count);
    self->position += count;
    if (lv2Effect.readMeters)
        lv2Effect.readMeters(self->effect, self->position, self->meters);
}

// The meters after the last run, in dB from -40 to 0.
EMSCRIPTEN_KEEPALIVE float fx_meter(WebInstance* self, int meter)
{
    return meter >= 0 && meter < lv2Effect.meterCount && meter < maxMeters ? self->meters[meter] : 0;
}

// The kernels every instance runs (0 exact, 1 SSE2 on WebAssembly SIMD);
// returns the one in use. Every path writes the same samples.
EMSCRIPTEN_KEEPALIVE int fx_use_kernels(int path)
{
    return static_cast<int>(useKernelPath(path == 0 ? KernelPath::exact : KernelPath::sse2));
}

// Memory for a string the page passes in, freed with fx_free.
EMSCRIPTEN_KEEPALIVE char* fx_alloc(uint32_t bytes) { return new (std::nothrow) char[bytes]; }
EMSCRIPTEN_KEEPALIVE void fx_free(char* text) { delete[] text; }

}  // extern "C"
