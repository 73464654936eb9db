// fxrack's view of the parameters: the effects' own tables, found by the tag
// of the block a plug-in writes, and --set NAME=VALUE turned into stored
// values by the same number-field code as the setup windows. Portable: it
// also builds natively for its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effectparams.h"

// The table whose current-format tag equals `tag`, or null.
const ParamTable* paramTableFor(const char* tag);
inline const BlockFormat& currentFormat(const ParamTable& table) { return table.formats[0]; }

// The block format with this tag, current or older, of any effect; null
// when none has it.
const BlockFormat* blockFormatFor(const char* tag);
// The table that reads the block format with this tag, or null.
const ParamTable* tableOfBlockFormat(const char* tag);

// The words a row takes, as they are shown: its choices and the word its
// field shows for 0 ("off, -Inf").
std::string paramWordsText(const ParamRow& row);

// The range in the window's units: "0 to 5000 Hz".
std::string paramRangeText(const ParamRow& row);

// The stored value of the row's field in a current-format record.
int recordValue(const ParamRow& row, const uint8_t* record);

// Parses `text` for `row` into a stored value: one of the row's choice names
// (any case) or, for a row of choices only, a choice's stored number; else a
// number in the window's units within the row's range,
// stored as the window's field stores it. On failure returns false and
// writes a one-line reason (with the accepted range) into `why`.
bool parseParamValue(const ParamRow& row, const char* text, int* stored, char* why, int whySize);

// The text of a stored value in the window's units ("0.28", "-6", "-Inf").
std::string paramValueText(const ParamRow& row, int stored);

// The tag at the start of a parameter block.
std::string blockTag(const std::vector<uint8_t>& block);

// Applies --set NAME=VALUE texts to slot 0's record in a current-format
// block; false with a one-line reason naming the option.
bool applySets(const std::vector<std::string>& sets, const std::string& plugin, std::vector<uint8_t>& block,
               std::string* why);
