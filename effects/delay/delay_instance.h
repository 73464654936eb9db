// One delay: its two lines, its filter history, its gate and the constants of
// its last buffer, and its buffer with the parameters of a record.
#pragma once

#include <cstdint>

#include "delay_sound.h"
#include "delay_state.h"
#include "effectengine.h"
#include "prepared.h"

struct DelayInstance {
    DelaySlotLines lines{};
    EqHistory history{};
    GateState gate = gateClosedLongAgo;
    Prepared<DelayKey, DelayConstants> constants;
    DelayMotion motion{};  // where the context asks for continuous settings
};

// A bypassed instance leaves the buffer and its state alone. The rate is the
// one its lines were made for, read with them once: one handed over
// meanwhile applies from the next buffer on.
void delayRun(DelayInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
              const InstanceContext& context);

// What the setup window and processing do to a slot's instance.
// The pair the slot holds now, null when it holds none.
DelayLinePair* delayLinesOf(int slot);
void delayClearLines(int slot);
// Clears the first `bytes` bytes of each line's storage, at most all of it.
void delayClearLineStart(int slot, uint64_t bytes);
void delayClearHistory(int slot);
