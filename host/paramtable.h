// fxrack's names for the parameters of each plug-in, keyed by the tag of the
// block the plug-in writes. A row turns a value in the setup window's units
// into the stored integer of one record field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParamChoice {
    const char* name;  // a word accepted instead of a number ("off", "sine")
    int stored;        // the stored value it stands for
};

struct ParamRow {
    const char* name;        // --set NAME
    const char* unit;        // shown in messages, e.g. "Hz"
    uint32_t fieldOffset;    // byte offset in the slot's record
    uint32_t fieldWidth;     // 1 or 2 bytes, little-endian, signed
    double offset;           // stored = (typed + offset) * factor, truncated toward zero
    double factor;
    double typedMinimum;     // the range in the window's units, for validation and messages
    double typedMaximum;
    const ParamChoice* choices;
    int choiceCount;
    bool numbersAllowed;     // false: only the choice names (and their stored numbers)
};

struct ParamTable {
    const char* tag;         // current-format tag
    uint32_t recordStart;
    uint32_t recordSize;
    const ParamRow* rows;
    int rowCount;
};

extern const ParamTable ringmodParamTable;
extern const ParamTable tremoloParamTable;
extern const ParamTable delayParamTable;
extern const ParamTable saturationParamTable;

// The table whose tag equals `tag`, or null.
const ParamTable* paramTableFor(const char* tag);

// Parses `text` for `row` into a stored value; on failure returns false and
// writes a one-line reason (with the accepted range) into `why`.
bool parseParamValue(const ParamRow& row, const char* text, int* stored, char* why, int whySize);

// The tag at the start of a parameter block.
std::string blockTag(const std::vector<uint8_t>& block);

// Applies --set NAME=VALUE texts to slot 0's record in a current-format
// block; false with a one-line reason naming the option.
bool applySets(const std::vector<std::string>& sets, const std::string& plugin, std::vector<uint8_t>& block,
               std::string* why);
