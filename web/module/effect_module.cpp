// One effect as the page runs it, built to WebAssembly: the effect's LV2
// plug-in (lv2/lv2_plugin.cpp, linked in whole) driven through its
// descriptor as a host drives it, so that the page and the LV2 bundle are
// the same code and write the same samples at the same block length. Settings
// are read by the table's own text routines as fxrack's --set reads them and
// handed to the ports as the number the bundle's description shows for the
// stored value, which the plug-in stores as that value. The parameter table,
// with the steps and ticks of the window's trackbars, goes to the page as
// JSON.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "controltable.h"
#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "kernelpath.h"
#include "lv2effect.h"
#include "module_json.h"
#include "numfield_text.h"
#include "paramtext.h"
#include "web_instance.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

const ParamTable& table() { return *effectHooks.params; }

bool knownRow(int row) { return row >= 0 && row < table().rowCount && row < webMaxParams; }

// The port value that stores `stored`: the number the description shows.
float portValue(const ParamRow& row, int stored)
{
    if (lv2IsEnabledRow(row))
        return stored ? 0.0f : 1.0f;
    char text[32];
    lv2ValueText(row.number, stored, text, sizeof text);
    return std::strtof(text, nullptr);
}

// The row's trackbar in the setup window, or null; the control tables bind
// to the effect's rows, of which the table holds copies: found by name.
const ControlRow* trackbarOf(const ParamRow& row)
{
    for (const ControlRow& control : effectControls)
        if (control.kind == ControlKind::trackbar && control.param && std::strcmp(control.param->name, row.name) == 0)
            return &control;
    return nullptr;
}

// The steps and ticks of the row's trackbar in the setup window, in stored
// values: the arrow keys' step, Page Up and Down's, and the ticks from the
// range's start to its end.
void appendTrackbar(std::string& json, const ControlRow& trackbar, const ParamRow& row)
{
    appendName(json, "trackbar");
    json += '{';
    appendNumber(json, "line", trackbarLineSize);
    appendNumber(json, "page", trackbarPageSize(row));
    json += "\"ticks\":[";
    int ticks[64];
    const int count = trackbarTicks(trackbar, row, ticks, 64);
    for (int t = 0; t < count; ++t) {
        if (t)
            json += ',';
        appendNumberValue(json, trackbarPosition(trackbar, row, ticks[t]));
    }
    json += "]},";
}

// A row as the page builds its control from it: stored range and default,
// their numbers and texts in the window's units, the choices, the trackbar.
void appendRow(std::string& json, const ParamRow& row)
{
    json += '{';
    appendField(json, "name", row.name);
    appendField(json, "label", *row.label ? row.label : row.name);
    appendField(json, "unit", row.unit);
    appendField(json, "range", paramRangeText(row));
    appendField(json, "accepted", paramAcceptedText(row));
    appendNumber(json, "minimum", row.number.minimum);
    appendNumber(json, "maximum", row.number.maximum);
    appendNumber(json, "defaultValue", row.defaultValue);
    appendField(json, "defaultText", paramValueText(row, row.defaultValue));
    appendNumber(json, "typedMinimum", fieldTypedValue(row.number, row.number.minimum));
    appendNumber(json, "typedMaximum", fieldTypedValue(row.number, row.number.maximum));
    appendNumber(json, "typedDefault", fieldTypedValue(row.number, row.defaultValue));
    if (row.number.zeroText)
        appendField(json, "zeroText", row.number.zeroText);
    appendFlag(json, "choicesOnly", row.choicesOnly);
    // Every stored value has a name: the page offers the names alone.
    appendFlag(json, "allNamed",
               row.choiceCount > 0 && row.choiceCount == row.number.maximum - row.number.minimum + 1);
    appendFlag(json, "bypass", lv2IsEnabledRow(row));
    if (const ControlRow* trackbar = trackbarOf(row))
        appendTrackbar(json, *trackbar, row);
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
    appendField(json, "displayName", effectHooks.identity->displayName);
    appendField(json, "uri", effectHooks.identity->lv2Uri);
    appendField(json, "bundle", effectHooks.identity->lv2Bundle);
    appendNumber(json, "blockFrames", webBlockFrames);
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

WebInstance* webInstanceCreate(uint32_t sampleRate)
{
    auto* self = new (std::nothrow) WebInstance;
    if (!self)
        return nullptr;
    self->plugin = lv2_descriptor(0);
    self->handle = self->plugin->instantiate(self->plugin, sampleRate, "", nullptr);
    if (!self->handle) {
        delete self;
        return nullptr;
    }
    for (int r = 0; knownRow(r); ++r) {
        self->controls[r] = portValue(table().rows[r], table().rows[r].defaultValue);
        self->plugin->connect_port(self->handle, lv2ParamPort(table(), r), &self->controls[r]);
    }
    for (int m = 0; m < lv2Effect.meterCount && m < webMaxMeters; ++m)
        self->plugin->connect_port(self->handle, lv2MeterPort(table(), m), &self->meters[m]);
    for (uint32_t c = 0; c < 2; ++c) {
        self->plugin->connect_port(self->handle, c, self->in[c]);
        self->plugin->connect_port(self->handle, 2 + c, self->out[c]);
    }
    self->plugin->activate(self->handle);
    return self;
}

void webInstanceDestroy(WebInstance* self)
{
    if (!self)
        return;
    self->plugin->deactivate(self->handle);
    self->plugin->cleanup(self->handle);
    delete self;
}

bool webInstanceSet(WebInstance& self, const char* name, const char* text, std::string* why)
{
    const ParamRow* row = paramRowNamed(table(), name);
    if (!row) {
        *why = std::string("no parameter ") + name + " (" + paramNames(table()) + ")";
        return false;
    }
    int stored = 0;
    char reason[256];
    if (!parseParamValue(*row, text, &stored, reason, sizeof reason)) {
        *why = std::string(name) + ": " + reason;
        return false;
    }
    self.controls[row - table().rows] = portValue(*row, stored);
    return true;
}

int webInstanceStored(const WebInstance& self, int row)
{
    return knownRow(row) ? lv2StoredFromPort(table().rows[row], self.controls[row]) : 0;
}

void webInstanceSetStored(WebInstance& self, int row, int stored)
{
    if (knownRow(row))
        self.controls[row] = portValue(table().rows[row], heldTo(stored, table().rows[row]));
}

void webInstanceRun(WebInstance& self, uint32_t frames)
{
    self.plugin->run(self.handle, frames < webBlockFrames ? frames : webBlockFrames);
}

extern "C" {

// The effect and its table as JSON, valid until the next call that returns text.
EMSCRIPTEN_KEEPALIVE const char* fx_describe()
{
    lastText = describe();
    return lastText.c_str();
}

EMSCRIPTEN_KEEPALIVE WebInstance* fx_create(uint32_t sampleRate) { return webInstanceCreate(sampleRate); }
EMSCRIPTEN_KEEPALIVE void fx_destroy(WebInstance* self) { webInstanceDestroy(self); }

// Back to silence at the start of the timeline.
EMSCRIPTEN_KEEPALIVE void fx_restart(WebInstance* self)
{
    self->plugin->deactivate(self->handle);
    self->plugin->activate(self->handle);
}

// The input and output frames of one run: left then right, fx_block_frames()
// of each.
EMSCRIPTEN_KEEPALIVE float* fx_input(WebInstance* self) { return self->in[0]; }
EMSCRIPTEN_KEEPALIVE float* fx_output(WebInstance* self) { return self->out[0]; }
EMSCRIPTEN_KEEPALIVE uint32_t fx_block_frames() { return webBlockFrames; }

// A setting NAME=VALUE as --set takes it: null when stored, else the
// one-line reason.
EMSCRIPTEN_KEEPALIVE const char* fx_set(WebInstance* self, const char* name, const char* text)
{
    return webInstanceSet(*self, name, text, &lastText) ? nullptr : lastText.c_str();
}

EMSCRIPTEN_KEEPALIVE int fx_get_stored(WebInstance* self, int row) { return webInstanceStored(*self, row); }
EMSCRIPTEN_KEEPALIVE void fx_set_stored(WebInstance* self, int row, int stored)
{
    webInstanceSetStored(*self, row, stored);
}

// A stored value as the setup window shows it ("0.28", "-Inf", "lowpass").
EMSCRIPTEN_KEEPALIVE const char* fx_value_text(int row, int stored)
{
    lastText = knownRow(row) ? paramValueText(table().rows[row], stored) : "";
    return lastText.c_str();
}

// `frames` (at most fx_block_frames()) of the input into the output: one
// run of the plug-in.
EMSCRIPTEN_KEEPALIVE void fx_run(WebInstance* self, uint32_t frames) { webInstanceRun(*self, frames); }

// The meters after the last run, in dB from -40 to 0.
EMSCRIPTEN_KEEPALIVE float fx_meter(WebInstance* self, int meter)
{
    return meter >= 0 && meter < lv2Effect.meterCount && meter < webMaxMeters ? self->meters[meter] : 0;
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
