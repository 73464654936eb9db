// The four effects' parameter tables, found by the tags of their blocks: for
// the programs that drive any of the libraries from outside (fxrack, the
// tests, the benchmarks), which know a library by the block it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effectparams.h"

// The table whose current-format tag equals `tag`, or null.
const ParamTable* paramTableFor(const char* tag);

// The block format with this tag, current or older, of any effect; null
// when none has it.
const BlockFormat* blockFormatFor(const char* tag);
// The table that reads the block format with this tag, or null.
const ParamTable* tableOfBlockFormat(const char* tag);

// Applies --set NAME=VALUE texts to the record of `slot` in a current-format
// block; false with a one-line reason naming the option, or the plug-in
// when no table has the block's tag.
bool applySets(const std::vector<std::string>& sets, const std::string& plugin, std::vector<uint8_t>& block,
               int slot, std::string* why);
