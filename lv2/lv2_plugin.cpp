// The host side of the plug-in interface done the LV2 way: each LV2 instance
// is one slot of the library, its control ports are the slot's parameters in
// the setup window's units, and its audio runs through FXProcessBuffer as
// 32-bit buffers carrying 24-bit audio, converted as fxrack converts float
// files. The library's state is process-global, so the calls into it are
// serialised by one lock; nothing is allocated in run().
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <mutex>

#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"
#include "lv2effect.h"
#include "samples24.h"
#include "slots.h"

namespace {

constexpr uint32_t pieceFrames = 8192;      // a multiple of every block the sound routines key to
constexpr int maxParams = 16;
constexpr int maxMeters = 2;

std::mutex libraryLock;
FXHostInfo record;
int instanceCount;

struct Instance {
    int slot = -1;
    const float* in[2] = {};
    float* out[2] = {};
    const float* controls[maxParams] = {};
    float* meters[maxMeters] = {};
    const LV2_Atom_Sequence* transport = nullptr;
    LV2_URID frameUrid = 0, positionUrid = 0, blankUrid = 0, objectUrid = 0;
    uint32_t position = 0;                  // host frame of the next run's first frame
    int32_t samples[2 * pieceFrames];
};

const ParamTable& table() { return *effectHooks.params; }

// The transport's frame, where the host sends one in this run.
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
        const LV2_Atom* frame = nullptr;
        lv2_atom_object_get(object, self.frameUrid, &frame, 0);
        if (frame && frame->type != 0 && frame->size >= sizeof(int64_t))
            self.position = static_cast<uint32_t>(reinterpret_cast<const LV2_Atom_Long*>(frame)->body);
    }
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    auto* self = new Instance;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) != 0)
            continue;
        auto* map = static_cast<LV2_URID_Map*>(features[i]->data);
        self->frameUrid = map->map(map->handle, LV2_TIME__frame);
        self->positionUrid = map->map(map->handle, LV2_TIME__Position);
        self->objectUrid = map->map(map->handle, LV2_ATOM__Object);
        self->blankUrid = map->map(map->handle, LV2_ATOM__Blank);
    }
    const uint32_t sampleRate = rate >= 1 && rate <= 4e9 ? static_cast<uint32_t>(rate) : 44100;
    std::lock_guard<std::mutex> hold(libraryLock);
    if (instanceCount == 0) {
        record = FXHostInfo{};
        record.sampleRate = sampleRate;
        record.channels = 2;
        record.bytesPerSample = 4;
        FXInit(&record);
    } else if (record.sampleRate != sampleRate) {
        record.sampleRate = sampleRate;
        FXChangeRate();  // the delay's lines follow the rate
    }
    self->slot = FXGetNextParams();  // reserved with its defaults and its memory
    if (self->slot < 0) {
        if (instanceCount == 0)
            FXShutDown();
        delete self;
        return nullptr;
    }
    ++instanceCount;
    return self;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = *static_cast<Instance*>(handle);
    if (port < 2)
        self.in[port] = static_cast<const float*>(data);
    else if (port < lv2AudioPorts)
        self.out[port - 2] = static_cast<float*>(data);
    else if (port == lv2TransportPort)
        self.transport = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port < lv2ParamPort(table().rowCount))
        self.controls[port - lv2ParamPort(0)] = static_cast<const float*>(data);
    else if (port < lv2MeterPort(table(), lv2Effect.meterCount))
        self.meters[port - lv2MeterPort(table(), 0)] = static_cast<float*>(data);
}

void activate(LV2_Handle handle)
{
    auto& self = *static_cast<Instance*>(handle);
    std::lock_guard<std::mutex> hold(libraryLock);
    self.position = 0;
    record.processMode = 1;
    record.bytesPerSample = 4;
    FXBegProcess(self.slot);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto& self = *static_cast<Instance*>(handle);
    followTransport(self);
    std::lock_guard<std::mutex> hold(libraryLock);
    // The parameters once per run, as the DLLs read them once per buffer.
    for (int row = 0; row < table().rowCount && row < maxParams; ++row)
        if (self.controls[row])
            paramStore(table().rows[row], self.slot, fieldValueFromNumber(table().rows[row].number, *self.controls[row]));
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = frames - done < pieceFrames ? frames - done : pieceFrames;
        for (uint32_t f = 0; f < count; ++f) {
            self.samples[2 * f] = self.in[0] ? floatTo24(self.in[0][done + f]) : 0;
            self.samples[2 * f + 1] = self.in[1] ? floatTo24(self.in[1][done + f]) : 0;
        }
        record.bufferBytes = count * 2 * 4;
        record.channels = 2;
        record.bytesPerSample = 4;
        record.bufferPosition = self.position;
        FXProcessBuffer(self.slot, self.samples);
        for (uint32_t f = 0; f < count; ++f) {
            if (self.out[0])
                self.out[0][done + f] = floatFrom24(self.samples[2 * f]);
            if (self.out[1])
                self.out[1][done + f] = floatFrom24(self.samples[2 * f + 1]);
        }
        self.position += count;
        done += count;
    }
    if (lv2Effect.readMeters) {
        float levels[maxMeters] = {};
        lv2Effect.readMeters(self.slot, self.position, levels);
        for (int m = 0; m < lv2Effect.meterCount && m < maxMeters; ++m)
            if (self.meters[m])
                *self.meters[m] = levels[m];
    }
}

void deactivate(LV2_Handle handle)
{
    auto& self = *static_cast<Instance*>(handle);
    std::lock_guard<std::mutex> hold(libraryLock);
    FXEndProcess(self.slot);
    record.processMode = 0;
}

void cleanup(LV2_Handle handle)
{
    auto* self = static_cast<Instance*>(handle);
    {
        std::lock_guard<std::mutex> hold(libraryLock);
        FXResetParams(self->slot);  // gives back the slot and its memory
        if (--instanceCount == 0)
            FXShutDown();
    }
    delete self;
}

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {lv2Effect.uri, instantiate, connectPort, activate, run,
                                   deactivate,    cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
