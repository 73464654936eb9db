// An effect as instances that each own all of their state: the sound is run
// with the instance, its parameters, its rate and the buffer's position
// passed in, never read from a library-global. The plug-in's 44 slots are 44
// such instances, which the framework keeps; a host that makes its own (LV2)
// makes as many as it wants.
#pragma once

#include <cstdint>
#include <new>

#include "slots.h"

// One stereo buffer: whole frames of interleaved 16-bit (2) or 32-bit (4)
// samples, and the host frame of its first frame.
struct AudioBuffer {
    void* samples;
    uint32_t frames;
    uint32_t bytesPerSample;
    uint32_t position;
};

// Calls `run` with the buffer's samples as the type of its width: int16_t*
// for 16-bit buffers, int32_t* for 32-bit ones (the only widths an instance
// is handed).
template <class Run>
void withSamples(const AudioBuffer& buffer, Run&& run)
{
    if (buffer.bytesPerSample == 2)
        run(static_cast<int16_t*>(buffer.samples));
    else
        run(static_cast<int32_t*>(buffer.samples));
}

// What an instance runs with besides its own state.
struct InstanceContext {
    uint32_t sampleRate;
    double fullScale;  // the sample value of 0 dB of the latest FXBegProcess; 0 before the first
    // For a host whose settings move within a stream (LV2): gains glide to a
    // changed setting, LFOs keep their phase and a delay's read point
    // crossfades. The DLLs' host takes a setting per buffer, and a held
    // setting renders alike either way.
    bool continuousSettings = false;
};

// Records of every effect fit in this many bytes.
inline constexpr uint32_t maxRecordSize = 32;

struct EffectEngine {
    // A new instance at silence, with its memory for `sampleRate`; null when
    // an allocation fails.
    void* (*create)(uint32_t sampleRate);
    void (*destroy)(void* instance);
    // Back to silence: lines, filter and gate history, meters.
    void (*silence)(void* instance);
    // The buffer in place, with the parameters as a record of the block's
    // current format holds them.
    void (*process)(void* instance, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext& context);

    // The plug-in's instance of a slot (0 to 43), and what the slot's life
    // does to its memory, and to nothing else of it: a reservation gives it
    // memory for the rate (what it holds is reused), a slot given back or
    // the library shut down frees it, a rate change re-sizes it.
    void* (*slot)(int slot);
    void (*acquire)(void* instance, uint32_t sampleRate);
    void (*release)(void* instance);
    void (*rateChanged)(void* instance, uint32_t sampleRate);
};
// Defined by the effect.
extern const EffectEngine effectEngine;

// Cache lines of its own for an instance made by an engine: instances that
// run on different threads never write to one line. The engine's handle is
// the address of `instance`, the first member.
template <class Instance>
struct alignas(64) HeldInstance {
    Instance instance;
};

// The plug-in's instances, one per slot, at fixed addresses: a window or
// another thread may reach one while a buffer runs.
template <class Instance>
inline HeldInstance<Instance> slotInstances[slotCount]{};

template <class Instance>
Instance& slotInstance(int slot)
{
    return slotInstances<Instance>[slot].instance;
}

// An engine for an effect whose instance type is `Instance`, from what it
// needs of: `bool start(Instance&, uint32_t sampleRate)` (memory for the
// rate, reusing what it holds; false when memory fails), `void
// stop(Instance&)` (frees what start took, also after a start that failed;
// a buffer another thread runs meanwhile keeps what it reads until it
// ends), `void silence(Instance&)`, the one it cannot do without, `void
// process(Instance&, const uint8_t* record, const AudioBuffer&, const
// InstanceContext&)`, and `bool resize(Instance&, uint32_t sampleRate)` for
// a slot's rate change (none: the memory does not depend on the rate).
template <class Instance, bool (*start)(Instance&, uint32_t), void (*stop)(Instance&), void (*silence)(Instance&),
          void (*process)(Instance&, const uint8_t*, const AudioBuffer&, const InstanceContext&),
          bool (*resize)(Instance&, uint32_t) = nullptr>
constexpr EffectEngine engineOf()
{
    using Held = HeldInstance<Instance>;
    return {
        .create = [](uint32_t sampleRate) -> void* {
            auto* held = new (std::nothrow) Held{};
            if constexpr (start != nullptr) {
                if (held && !start(held->instance, sampleRate)) {
                    if constexpr (stop != nullptr)
                        stop(held->instance);
                    delete held;
                    return nullptr;
                }
            }
            return held ? &held->instance : nullptr;
        },
        .destroy =
            [](void* instance) {
                if constexpr (stop != nullptr)
                    stop(*static_cast<Instance*>(instance));
                delete reinterpret_cast<Held*>(static_cast<Instance*>(instance));
            },
        .silence =
            [](void* instance) {
                if constexpr (silence != nullptr)
                    silence(*static_cast<Instance*>(instance));
            },
        .process = [](void* instance, const uint8_t* record, const AudioBuffer& buffer,
                      const InstanceContext& context) {
            process(*static_cast<Instance*>(instance), record, buffer, context);
        },
        .slot = [](int slot) -> void* { return &slotInstance<Instance>(slot); },
        // A slot that could not have its memory runs without it, as each
        // effect's buffer routine allows.
        .acquire =
            [](void* instance, uint32_t sampleRate) {
                if constexpr (start != nullptr)
                    start(*static_cast<Instance*>(instance), sampleRate);
            },
        .release =
            [](void* instance) {
                if constexpr (stop != nullptr)
                    stop(*static_cast<Instance*>(instance));
            },
        .rateChanged =
            [](void* instance, uint32_t sampleRate) {
                if constexpr (resize != nullptr)
                    resize(*static_cast<Instance*>(instance), sampleRate);
            },
    };
}
