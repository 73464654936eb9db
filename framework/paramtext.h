// A parameter as text in the setup window's units, read and written through
// its row: the range and a stored value as the window would show them, a
// NAME=VALUE setting parsed into the value the window's field would store,
// and a row's field in the record of any slot of a block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effectparams.h"

// The range in the window's units: "0 to 5000 Hz".
std::string paramRangeText(const ParamRow& row);
// What a setting of the row takes: its choices for a row of choices only,
// else its range and any choices ("-100.0 to 0.0 dB or off").
std::string paramAcceptedText(const ParamRow& row);
// The names of the table's rows: "ringFreq, ringDepth, ...".
std::string paramNames(const ParamTable& table);

// The text of a stored value in the window's units ("0.28", "-6", "-Inf").
std::string paramValueText(const ParamRow& row, int stored);

// Parses `text` for `row` into a stored value: one of the row's choice names
// (any case) or, for a row of choices only, a choice's stored number; else a
// number in the window's units within the row's range,
// stored as the window's field stores it. On failure returns false and
// writes a one-line reason (with the accepted range) into `why`.
bool parseParamValue(const ParamRow& row, const char* text, int* stored, char* why, int whySize);

// The row's field in the record of `slot`, in a block of `format`.
int blockFieldValue(const ParamRow& row, const BlockFormat& format, const uint8_t* block, int slot);
// Stores as the record holds it: an 8-bit field keeps the low byte.
void blockFieldStore(const ParamRow& row, const BlockFormat& format, uint8_t* block, int slot, int stored);

// The tag at the start of a parameter block.
std::string blockTag(const std::vector<uint8_t>& block);

// Applies one NAME=VALUE setting to the record of `slot` in a block of the
// table's current format; false with a one-line reason naming the option.
bool applySet(const ParamTable& table, const std::string& set, uint8_t* block, int slot, std::string* why);
