// What an edit in the delay's setup window clears of the slot's sound, so
// that no echo or filter ringing of the former setting is heard after it.
#pragma once

#include <cstdint>

#include "effectparams.h"

// Before a control stores `param`: the bypass box clears the lines before its
// state is read.
void delayBeforeEdit(const ParamRow& param, int slot);
// After a field, a radio button or the bypass box stored `param`: the filter
// history for every parameter that shapes what enters the lines, the whole
// lines for a new delay time; nothing for the dry and wet levels.
void delayAfterEdit(const ParamRow& param, int slot);

// Bytes at the start of each line that a move of the delay-time trackbar
// clears: floor(delayTime / 125) x rate, an eighth of a second per 125 ms of
// delay; 0 for a negative time. The clear itself stops at the line's end.
uint64_t delayTimeMoveClearBytes(int delayTime, uint32_t sampleRate);
// That clear, on the slot's lines at its stored delay time.
void delayClearForTimeMove(int slot);
