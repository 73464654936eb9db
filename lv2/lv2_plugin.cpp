// The effect as LV2 instances: each owns an instance of the effect's engine
// (its lines, histories and meters), its parameters as a record, its rate,
// its position and its bypass fade, so instances never hear or see one
// another and there are as many as memory allows. Control ports are the
// parameters in the setup window's units; audio runs as 32-bit buffers
// carrying 24-bit audio. `enabled` fades between the input and the effect,
// which runs on either way. run() takes no lock, allocates nothing and makes
// no system call.
//
// The DLLs take a setting a buffer at a time, and a held setting renders here
// exactly as there. A setting that moves while playing would step at every
// run, so where the effect allows it the output fades from the setting it
// stands at to the new one over a few milliseconds, rendering both
// meanwhile; a change that arrives during a fade waits for its end, and once
// there the effect runs once.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <new>

#include "bypassfade.h"
#include "effectengine.h"
#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "lv2effect.h"
#include "samples.h"
#include "samples24.h"

namespace {

constexpr uint32_t pieceFrames = 8192;  // a multiple of every block the sound routines key to
constexpr int maxParams = 16;
constexpr int maxMeters = 2;

// A cache line of its own for what run() writes, as for the effect's state.
struct alignas(64) Instance {
    void* effect = nullptr;
    uint32_t sampleRate = 0;
    uint32_t position = 0;                  // host frame of the next run's first frame
    uint8_t record[maxRecordSize] = {};     // the parameters, as the block stores an instance's; never bypassed
    bool enabled = true;                    // the port `enabled`
    BypassFade fade;
    const float* in[2] = {};
    float* out[2] = {};
    const float* controls[maxParams] = {};
    float controlRead[maxParams] = {};      // the port values the record holds, where `controlKnown`
    bool controlKnown[maxParams] = {};
    float* meters[maxMeters] = {};
    const LV2_Atom_Sequence* transport = nullptr;
    // Where the host's transport was last told to be, and whether it rolls:
    // a position is taken only where it differs from where the host should
    // now be, so that one resent every cycle (while stopped, too) moves nothing.
    bool hostKnown = false;
    int64_t hostFrame = 0;
    bool hostRolling = true;
    LV2_URID frameUrid = 0, speedUrid = 0, positionUrid = 0, blankUrid = 0, objectUrid = 0, longUrid = 0,
             floatUrid = 0;
    // The setting the output stands at, and during a fade the one it leaves.
    uint8_t rendered[maxRecordSize] = {};
    uint8_t fadeFrom[maxRecordSize] = {};
    bool renderedKnown = false;
    int continuousRows[maxParams] = {};  // the rows the effect carries on itself, found once
    int continuousCount = 0;
    uint32_t fadeDone = 0, fadeLength = 0;  // fading while fadeDone < fadeLength
    int32_t samples[2 * pieceFrames];
    int32_t fadeSamples[2 * pieceFrames];
};

// Long enough to hide a step of any control, short enough that automation
// is followed closely.
constexpr double settingFadeSeconds = 0.004;

const ParamTable& table() { return *effectHooks.params; }

// The transport's frame, where the host sends one in this run and it is not
// where the host's transport should be by now: a jump, which the instance
// follows. While the host stands still the instance's own position runs on,
// so its LFOs and carriers go on as they do while it rolls.
void followTransport(Instance& self)
{
    if (!self.transport || !self.frameUrid)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(self.transport, event)
    {
        const LV2_Atom* body = &event->body;
        if (body->type != self.objectUrid && body->type != self.blankUrid)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(body);
        if (object->body.otype != self.positionUrid)
            continue;
        const LV2_Atom *frame = nullptr, *speed = nullptr;
        lv2_atom_object_get(object, self.frameUrid, &frame, self.speedUrid, &speed, 0);
        if (speed && speed->type == self.floatUrid && speed->size >= sizeof(float))
            self.hostRolling = reinterpret_cast<const LV2_Atom_Float*>(speed)->body != 0;
        if (!frame || frame->type != self.longUrid || frame->size < sizeof(int64_t))
            continue;
        const int64_t told = reinterpret_cast<const LV2_Atom_Long*>(frame)->body;
        if (!self.hostKnown || told != self.hostFrame)
            self.position = static_cast<uint32_t>(told);
        self.hostFrame = told;
        self.hostKnown = true;
    }
}

// Where the host's transport should be after a run of `frames`.
void expectTransport(Instance& self, uint32_t frames)
{
    if (self.hostRolling)
        self.hostFrame += frames;
}

// The controls once per run, as the DLLs read their parameters once per
// buffer; a value is converted only when it changed. Enabled above 0, as LV2
// reads a toggle; the record's bypass stays off, as the effect runs on.
void readControls(Instance& self)
{
    for (int r = 0; r < table().rowCount && r < maxParams; ++r) {
        const float* control = self.controls[r];
        if (!control)
            continue;
        const float value = *control;
        if (self.controlKnown[r] && std::memcmp(&value, &self.controlRead[r], sizeof value) == 0)
            continue;
        const ParamRow& row = table().rows[r];
        if (lv2IsEnabledRow(row))
            self.enabled = lv2StoredFromPort(row, value) == 0;
        else
            recordStore(self.record, row, lv2StoredFromPort(row, value));
        self.controlRead[r] = value;
        self.controlKnown[r] = true;
    }
}

// The rows the effect carries on itself, found by name once.
void findContinuousRows(Instance& self)
{
    for (const char* const* name = lv2Effect.continuousRows; name && *name; ++name)
        for (int r = 0; r < table().rowCount && self.continuousCount < maxParams; ++r)
            if (std::strcmp(table().rows[r].name, *name) == 0)
                self.continuousRows[self.continuousCount++] = r;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    auto* self = new (std::nothrow) Instance;
    if (!self)
        return nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) != 0)
            continue;
        auto* map = static_cast<LV2_URID_Map*>(features[i]->data);
        self->frameUrid = map->map(map->handle, LV2_TIME__frame);
        self->speedUrid = map->map(map->handle, LV2_TIME__speed);
        self->longUrid = map->map(map->handle, LV2_ATOM__Long);
        self->floatUrid = map->map(map->handle, LV2_ATOM__Float);
        self->positionUrid = map->map(map->handle, LV2_TIME__Position);
        self->objectUrid = map->map(map->handle, LV2_ATOM__Object);
        self->blankUrid = map->map(map->handle, LV2_ATOM__Blank);
    }
    // Whole frames per second; a rate no host can mean (0, NaN) is the
    // interface's default, so that the conversion is defined.
    self->sampleRate = rate >= 1 && rate <= 4e9 ? static_cast<uint32_t>(rate) : 44100;
    recordSetDefaults(table(), self->record);
    findContinuousRows(*self);
    self->effect = effectEngine.create(self->sampleRate);
    if (!self->effect) {
        delete self;
        return nullptr;
    }
    return self;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = *static_cast<Instance*>(handle);
    if (port < 2) {
        self.in[port] = static_cast<const float*>(data);
    } else if (port < lv2AudioPorts) {
        self.out[port - 2] = static_cast<float*>(data);
    } else if (port == lv2TransportPort) {
        self.transport = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (const int row = lv2RowOfPort(table(), port); row >= 0) {
        if (row < maxParams) {
            self.controls[row] = static_cast<const float*>(data);
            self.controlKnown[row] = false;
        }
    } else if (port >= lv2MeterPort(table(), 0)) {
        const uint32_t meter = port - lv2MeterPort(table(), 0);
        if (meter < static_cast<uint32_t>(lv2Effect.meterCount) && meter < maxMeters)
            self.meters[meter] = static_cast<float*>(data);
    }
}

// From silence, at the start of the timeline, the bypass at rest.
void activate(LV2_Handle handle)
{
    auto& self = *static_cast<Instance*>(handle);
    effectEngine.silence(self.effect);
    self.position = 0;
    self.fade = {};
    self.renderedKnown = false;
    self.fadeDone = self.fadeLength = 0;
    self.hostKnown = false;
    self.hostRolling = true;
}

void processSamples(Instance& self, const uint8_t* record, int32_t* samples, uint32_t count)
{
    effectEngine.process(self.effect, record, {samples, count, 4, self.position},
                         {.sampleRate = self.sampleRate, .fullScale = fullScaleFor(4), .continuousSettings = true});
}

// The rows the effect carries on itself, as read.
void takeContinuousRows(const Instance& self, uint8_t* record)
{
    for (int i = 0; i < self.continuousCount; ++i) {
        const ParamRow& row = table().rows[self.continuousRows[i]];
        recordStore(record, row, recordValue(self.record, row));
    }
}


// The setting a piece renders: the one read, unless a fade is under way; a
// setting that differs from the one rendered starts a fade (none on the
// first run, which renders what the controls hold).
void followSetting(Instance& self)
{
    const size_t size = sizeof self.record;
    takeContinuousRows(self, self.rendered);
    takeContinuousRows(self, self.fadeFrom);
    if (!self.renderedKnown || !lv2Effect.fadesSettings) {
        std::memcpy(self.rendered, self.record, size);
        self.renderedKnown = true;
        return;
    }
    if (self.fadeDone < self.fadeLength || std::memcmp(self.rendered, self.record, size) == 0)
        return;
    std::memcpy(self.fadeFrom, self.rendered, size);
    std::memcpy(self.rendered, self.record, size);
    self.fadeDone = 0;
    self.fadeLength = static_cast<uint32_t>(self.sampleRate * settingFadeSeconds) + 1;
}

// Within a fade, the piece rendered with the setting left as well, first, so
// that what the effect keeps of a setting is the new one's afterwards.
void fadeSetting(Instance& self, uint32_t count)
{
    std::memcpy(self.fadeSamples, self.samples, 2 * size_t{count} * sizeof(int32_t));
    processSamples(self, self.fadeFrom, self.fadeSamples, count);
    processSamples(self, self.rendered, self.samples, count);
    for (uint32_t f = 0; f < count; ++f) {
        const double t = static_cast<double>(self.fadeDone + f + 1) / self.fadeLength;
        for (uint32_t i = 2 * f; i < 2 * f + 2; ++i)
            self.samples[i] = static_cast<int32_t>(std::lround(self.fadeSamples[i] * (1 - t) + self.samples[i] * t));
    }
    self.fadeDone += count;
}

// The effect runs on the input whether enabled or not; what is heard is its
// output, the input, or a fade between them.
void runPiece(Instance& self, uint32_t done, uint32_t count)
{
    for (uint32_t f = 0; f < count; ++f) {
        self.samples[2 * f] = self.in[0] ? floatToSample32(self.in[0][done + f]) : 0;
        self.samples[2 * f + 1] = self.in[1] ? floatToSample32(self.in[1][done + f]) : 0;
    }
    if (self.fadeDone < self.fadeLength)
        fadeSetting(self, count);
    else
        processSamples(self, self.rendered, self.samples, count);
    const float* const in[2] = {self.in[0] ? self.in[0] + done : nullptr, self.in[1] ? self.in[1] + done : nullptr};
    float* const out[2] = {self.out[0] ? self.out[0] + done : nullptr, self.out[1] ? self.out[1] + done : nullptr};
    bypassFadePiece(self.fade, in, self.samples, out, count);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto& self = *static_cast<Instance*>(handle);
    followTransport(self);
    readControls(self);
    bypassFadeFollow(self.fade, self.sampleRate, self.enabled);
    for (uint32_t done = 0; done < frames;) {
        followSetting(self);
        uint32_t count = frames - done < pieceFrames ? frames - done : pieceFrames;
        if (self.fadeDone < self.fadeLength && self.fadeLength - self.fadeDone < count)
            count = self.fadeLength - self.fadeDone;
        runPiece(self, done, count);
        self.position += count;
        done += count;
    }
    expectTransport(self, frames);
    if (lv2Effect.readMeters) {
        float levels[maxMeters] = {};
        lv2Effect.readMeters(self.effect, self.position, levels);
        for (int m = 0; m < lv2Effect.meterCount && m < maxMeters; ++m)
            if (self.meters[m])
                *self.meters[m] = levels[m];
    }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle)
{
    auto* self = static_cast<Instance*>(handle);
    effectEngine.destroy(self->effect);
    delete self;
}

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {effectHooks.identity->lv2Uri, instantiate, connectPort, activate, run,
                                   deactivate,    cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
