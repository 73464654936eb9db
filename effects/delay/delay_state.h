// The parts of what a delay keeps besides its parameters: the two delay
// lines, the feedback filter's history and the gate, and the operations on
// the lines.
#pragma once

#include <atomic>
#include <cstdint>

// Left and right line of a slot, zero-filled doubles in the buffer's own
// integer scale, with their length and the rate they were made for: one
// value, which a buffer reads once and a rate change replaces whole.
struct DelayLinePair {
    double* line[2];
    uint32_t length;
    uint32_t written;  // entries from the start that processing may have made non-zero; the rest are 0
    uint32_t sampleRate;
};

// A slot's pair as the host's threads share it. The host keeps its calls
// apart, but one that hands over a block or a rate while the slot processes
// must not free the lines under the buffer, so the pair is published through
// atomics (the library takes no locks): a buffer marks the pair it reads,
// and a pair replaced while marked is retired, to be freed where no buffer
// can still read it (the slot's next buffer, FXEndProcess or FXShutDown).
struct DelaySlotLines {
    std::atomic<DelayLinePair*> current;  // null when the slot holds none
    std::atomic<DelayLinePair*> reading;  // the running buffer's pair; null between buffers
    std::atomic<DelayLinePair*> retired;  // at most one
};

// Two past inputs and outputs per channel; entry k is addressed by the parity
// of a host position.
struct EqHistory {
    double in[2][2];   // [channel][k]
    double out[2][2];
};

struct GateState {
    int32_t attacking;  // 1 while opening or open
    int32_t releasing;  // 1 while closing or closed
    double count;       // frames since the phase began, re-based at each change
};

inline constexpr GateState gateClosedLongAgo{0, 1, 1e10};

// Frames in a line at `sampleRate`: 2.5 seconds, rounded down.
uint32_t delayLineLengthFor(uint32_t sampleRate);

// Zero-filled lines for `sampleRate`: those held, zeroed in place when they
// are made for that rate, else a new pair replacing them; false when memory
// fails (then none are held).
bool delayLinesAcquire(DelaySlotLines& lines, uint32_t sampleRate);
// Gives up every pair, current or retired: one a buffer reads meanwhile is
// retired instead, and freed where no buffer can still read it (the next
// buffer, delayLinesEndProcess, or here again at FXShutDown).
void delayLinesFree(DelaySlotLines& lines);
// Frees a pair retired while a buffer read it; the slot's buffers have ended.
void delayLinesEndProcess(DelaySlotLines& lines);

// A buffer's pair: taken once at its start (null when the slot holds none),
// and given back at its end.
DelayLinePair* delayLinesEnter(DelaySlotLines& slot);
void delayLinesLeave(DelaySlotLines& slot);

// Clears the first `bytes` bytes of each line's storage, at most all of it;
// memory still zero is left alone.
void delayLinesClearStart(DelayLinePair& pair, uint64_t bytes);
