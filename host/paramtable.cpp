/*
 * Turns --set NAME=VALUE texts into the stored numbers of a plug-in's parameter block, and stored
 * numbers back into text. The tag at the start of a block selects the table; its rows give each
 * parameter's place, width, words and range. applySets runs the whole path: tag, table, row,
 * parsed value, bytes in the block. recordValue and paramValueText go the other way, from a record
 * to the text shown.
 */
#include "paramtable.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern const ParamTable ringmodParamTable;
extern const ParamTable tremoloParamTable;
extern const ParamTable delayParamTable;
extern const ParamTable saturationParamTable;

namespace {
// A plug-in's table has to be listed here to be found. The searches take the first match, so tags
// must differ between tables.
const ParamTable* const tables[] = {&ringmodParamTable, &tremoloParamTable, &delayParamTable,
                                    &saturationParamTable};

// Compares without regard to case. The loop stops at the end of the shorter word, and the last
// test then tells "on" from "only". The casts are needed because tolower is undefined for negative
// char values.
bool sameWord(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A range bound as a number in the window's units, even where the field
// shows a word for it.
std::string boundText(const ParamRow& row, int stored)
{
    NumberField plain = row.number;
    plain.zeroText = nullptr;
    char text[32];
    fieldText(plain, stored, text, sizeof text);
    return text;
}
}  // namespace

// Matches the current format's tag alone; tableOfBlockFormat accepts the tag of any format a table
// lists.
const ParamTable* paramTableFor(const char* tag)
{
    for (const ParamTable* t : tables)
        if (std::strcmp(currentFormat(*t).tag, tag) == 0)
            return t;
    return nullptr;
}

const BlockFormat* blockFormatFor(const char* tag)
{
    for (const ParamTable* t : tables)
        for (int i = 0; i < t->formatCount; ++i)
            if (std::strcmp(t->formats[i].tag, tag) == 0)
                return &t->formats[i];
    return nullptr;
}

std::string paramWordsText(const ParamRow& row)
{
    std::string words;
    for (int i = 0; i < row.choiceCount; ++i)
        words += std::string(i == 0 ? "" : ", ") + row.choices[i].name;
    // True from the start if there is no zero word, so the null pointer is neither compared nor
    // appended. A choice "-inf" covers a zero word "-Inf", which is then not listed twice.
    bool zeroWordListed = !row.number.zeroText;
    for (int i = 0; i < row.choiceCount && !zeroWordListed; ++i)
        zeroWordListed = sameWord(row.choices[i].name, row.number.zeroText);
    if (!zeroWordListed)
        words += std::string(words.empty() ? "" : ", ") + row.number.zeroText;
    return words;
}

const ParamTable* tableOfBlockFormat(const char* tag)
{
    for (const ParamTable* t : tables)
        for (int i = 0; i < t->formatCount; ++i)
            if (std::strcmp(t->formats[i].tag, tag) == 0)
                return t;
    return nullptr;
}

std::string paramRangeText(const ParamRow& row)
{
    return boundText(row, row.number.minimum) + " to " + boundText(row, row.number.maximum) +
           (*row.unit ? " " : "") + row.unit;
}

// Takes the start of the record, not of the block; the two differ by the format's recordStart.
int recordValue(const ParamRow& row, const uint8_t* record)
{
    const uint8_t* field = record + row.recordOffset;
    return paramRecordWidth(row) == 1 ? field[0] : readLe16(field);
}

std::string paramValueText(const ParamRow& row, int stored)
{
    for (int i = 0; i < row.choiceCount; ++i)
        if (row.choices[i].stored == stored && (row.choicesOnly || !row.number.zeroText))
            return row.choices[i].name;
    char text[32];
    fieldText(row.number, stored, text, sizeof text);
    return text;
}

// Tries words first, then numbers. *stored is set only on success, and why only on failure, cut to
// whySize.
bool parseParamValue(const ParamRow& row, const char* text, int* stored, char* why, int whySize)
{
    for (int i = 0; i < row.choiceCount; ++i) {
        if (sameWord(text, row.choices[i].name)) {
            *stored = row.choices[i].stored;
            return true;
        }
    }
    // The word the field shows for 0 ("-Inf") is taken as it is shown.
    if (row.number.zeroText && sameWord(text, row.number.zeroText)) {
        *stored = 0;
        return true;
    }
    const std::string words = paramWordsText(row);
    if (row.choicesOnly) {
        // The stored number of a choice stands for it too (LV2 hosts set them so).
        char* end = nullptr;
        const long number = std::strtol(text, &end, 10);
        // The whole text must be a number: "2" can match a choice stored as 2, while "2x" and an
        // empty text match none.
        for (int i = 0; end != text && *end == 0 && i < row.choiceCount; ++i) {
            if (row.choices[i].stored == number) {
                *stored = row.choices[i].stored;
                return true;
            }
        }
        std::snprintf(why, whySize, "--set %s=%s: expected %s", row.name, text, words.c_str());
        return false;
    }
    const std::string range = paramRangeText(row) + (words.empty() ? "" : " or " + words);
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan", which isfinite turns away.
    if (end == text || *end != 0 || !std::isfinite(typed)) {
        std::snprintf(why, whySize, "--set %s=%s: not a number; expected %s", row.name, text, range.c_str());
        return false;
    }
    // Compares in stored units, after the fraction is dropped: with inputOffset 100 and
    // inputFactor 10, -45.5 becomes 545. Staying in double lets a value such as 1e300 be refused
    // before anything converts it to int.
    const double x = std::trunc((typed + row.number.inputOffset) * row.number.inputFactor);
    if (!(x >= row.number.minimum && x <= row.number.maximum)) {
        std::snprintf(why, whySize, "--set %s=%s: out of range %s", row.name, text, range.c_str());
        return false;
    }
    *stored = fieldValueFromText(row.number, text);  // exactly as the window's field stores it
    return true;
}

// The tag ends at the first zero byte, at blockTagArea or at the end of the block, whichever comes
// first, so it needs no terminator.
std::string blockTag(const std::vector<uint8_t>& block)
{
    const char* text = reinterpret_cast<const char*>(block.data());
    return std::string(text, strnlen(text, block.size() < blockTagArea ? block.size() : blockTagArea));
}

// Works directly on the block, in order: of two sets for one name the later wins, and after a
// failure the earlier ones remain written. The block must reach to the end of the current format's
// record.
bool applySets(const std::vector<std::string>& sets, const std::string& plugin, std::vector<uint8_t>& block,
               std::string* why)
{
    const std::string tag = blockTag(block);
    const ParamTable* table = paramTableFor(tag.c_str());
    if (!table) {
        *why = plugin + ": fxrack has no parameter names for block tag \"" + tag + "\"";
        return false;
    }
    for (const std::string& set : sets) {
        const size_t eq = set.find('=');
        // Splits at the first '='; without one, row is null and the error below lists the names.
        const ParamRow* row = eq == std::string::npos ? nullptr : paramRowNamed(*table, set.substr(0, eq).c_str());
        if (!row) {
            std::string names;
            for (int i = 0; i < table->rowCount; ++i)
                names += std::string(i ? ", " : "") + table->rows[i].name;
            *why = "--set " + set + ": " + (eq == std::string::npos ? "expected NAME=VALUE" : "unknown parameter") +
                   "; names for \"" + tag + "\": " + names;
            return false;
        }
        int stored = 0;
        char reason[256];
        if (!parseParamValue(*row, set.c_str() + eq + 1, &stored, reason, sizeof reason)) {
            *why = reason;
            return false;
        }
        uint8_t* field = block.data() + currentFormat(*table).recordStart + row->recordOffset;
        // The width matters because fields adjoin: the tremolo's modFunction and modMode are
        // single bytes at 0 and 1, and a two-byte write to the first would overwrite the second.
        if (paramRecordWidth(*row) == 1)
            field[0] = static_cast<uint8_t>(stored & 0xff);
        else
            writeLe16(field, static_cast<int16_t>(stored));
    }
    return true;
}
