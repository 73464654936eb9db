// The parts of what a delay keeps besides its parameters: the two delay
// lines, the feedback filter's history and the gate; and the library's full
// scale and the slot-level operations on its slots' lines.
#pragma once

#include <cstdint>

#include "slots.h"

// Left and right line of a slot: zero-filled doubles in the buffer's own
// integer scale. Null with length 0 when the slot holds none (never
// acquired, released, or its allocation failed).
struct DelayLinePair {
    double* line[2];
    uint32_t length;
    uint32_t written;  // entries from the start that processing may have made non-zero; the rest are 0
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

extern double fullScale;  // the sample value of 0 dB, set by FXBegProcess

// Frames in a line at `sampleRate`: 2.5 seconds, rounded down.
uint32_t delayLineLengthFor(uint32_t sampleRate);

// A zero-filled pair for `sampleRate`, replacing what `pair` holds; false
// when memory fails (the pair then holds none).
bool delayLinesAllocate(DelayLinePair& pair, uint32_t sampleRate);
void delayLinesFree(DelayLinePair& pair);

// A zero-filled pair for the current rate, replacing the pair the slot holds.
void delayLinesAcquire(int slot);
void delayLinesRelease(int slot);
// New pairs for every slot in use, sized for the current rate.
void delayLinesResize();
void delayLinesReleaseAll();

// The two clearing operations of the setup window.
void delayClearLines(int slot);
// Clears the first `bytes` bytes of each line's storage, at most all of it.
void delayClearLineStart(int slot, uint64_t bytes);
// The same for a pair: memory still zero is left alone.
void delayLinesClearStart(DelayLinePair& pair, uint64_t bytes);
void delayClearHistory(int slot);
