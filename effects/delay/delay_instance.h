// One delay: its two lines, its filter history, its gate and the constants of
// its last buffer, and its buffer with the parameters of a record.
#pragma once

#include <cstdint>

#include "delay_sound.h"
#include "delay_state.h"
#include "effectengine.h"
#include "slots.h"

struct DelayInstance {
    DelaySlotLines lines{};
    EqHistory history{};
    GateState gate = gateClosedLongAgo;
    DelayConstants constants{};
    GainGlide glide{};  // where the context asks for continuous settings
};

// The plug-in's slots.
extern DelayInstance delaySlots[slotCount];

// A bypassed instance leaves the buffer and its state alone. The rate is the
// one its lines were made for, read with them once: one handed over
// meanwhile applies from the next buffer on.
void delayRun(DelayInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
              const InstanceContext& context);
