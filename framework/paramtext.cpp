#include "paramtext.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares without regard to case. The loop stops at the shorter word's end, and the last test
// then tells "off" from "offset". The casts are needed because tolower is undefined for negative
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
    // Works on a copy without the zero text. With offset 100, factor 10 and one decimal, a minimum
    // of 0 then reads "-100.0" instead of "-Inf".
    NumberField plain = row.number;
    plain.zeroText = nullptr;
    char text[32];
    fieldText(plain, stored, text, sizeof text);
    return text;
}

// "off, lowpass, highpass", and the word the field shows for 0 ("-Inf")
// where no choice already names it: every word a value is shown in.
std::string choiceWords(const ParamRow& row)
{
    std::string words;
    // Starts true when the row has no zero text, which also keeps the null pointer out of sameWord
    // in the loop.
    bool zeroWordListed = !row.number.zeroText;
    for (int i = 0; i < row.choiceCount; ++i) {
        words += std::string(i == 0 ? "" : ", ") + row.choices[i].name;
        zeroWordListed = zeroWordListed || sameWord(row.choices[i].name, row.number.zeroText);
    }
    if (!zeroWordListed)
        words += std::string(words.empty() ? "" : ", ") + row.number.zeroText;
    return words;
}

}  // namespace

std::string paramRangeText(const ParamRow& row)
{
    // The unit must be a string even when there is none: its first character is read to decide on
    // the space.
    return boundText(row, row.number.minimum) + " to " + boundText(row, row.number.maximum) +
           (*row.unit ? " " : "") + row.unit;
}

std::string paramAcceptedText(const ParamRow& row)
{
    const std::string words = choiceWords(row);
    if (row.choicesOnly) {
        // Their stored numbers are taken too, so they are named.
        std::string numbers;
        for (int i = 0; i < row.choiceCount; ++i)
            numbers += (i == 0 ? "" : ", ") + std::to_string(row.choices[i].stored);
        return words + " (or " + numbers + ")";
    }
    return paramRangeText(row) + (words.empty() ? "" : " or " + words);
}

std::string paramNames(const ParamTable& table)
{
    std::string names;
    for (int i = 0; i < table.rowCount; ++i)
        names += std::string(i ? ", " : "") + table.rows[i].name;
    return names;
}

std::string paramValueText(const ParamRow& row, int stored)
{
    // In a row that takes numbers and has a zero text, choice names are passed over, and fieldText
    // supplies the word for 0 and digits for the rest.
    for (int i = 0; i < row.choiceCount; ++i)
        if (row.choices[i].stored == stored && (row.choicesOnly || !row.number.zeroText))
            return row.choices[i].name;
    char text[32];
    fieldText(row.number, stored, text, sizeof text);
    return text;
}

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
    const std::string accepted = paramAcceptedText(row);
    if (row.choicesOnly) {
        // The stored number of a choice stands for it too (LV2 hosts set them so).
        char* end = nullptr;
        const long number = std::strtol(text, &end, 10);
        for (int i = 0; end != text && *end == 0 && i < row.choiceCount; ++i) {
            if (row.choices[i].stored == number) {
                *stored = row.choices[i].stored;
                return true;
            }
        }
        std::snprintf(why, whySize, "--set %s=%s: expected %s", row.name, text, accepted.c_str());
        return false;
    }
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    // Decimal only, as the window's field reads it: strtod would also take hex.
    if (end == text || *end != 0 || !std::isfinite(typed) || std::strpbrk(text, "xX")) {
        std::snprintf(why, whySize, "--set %s=%s: not a number; expected %s", row.name, text, accepted.c_str());
        return false;
    }
    if (!fieldHoldsNumber(row.number, typed)) {
        std::snprintf(why, whySize, "--set %s=%s: out of range %s", row.name, text, accepted.c_str());
        return false;
    }
    *stored = fieldValueFromText(row.number, text);  // exactly as the window's field stores it
    return true;
}

int blockFieldValue(const ParamRow& row, const BlockFormat& format, const uint8_t* block, int slot)
{
    // The format must be the block's own, since it decides where the slot's record begins.
    return recordValue(block + blockRecordOffset(format, slot), row);
}

void blockFieldStore(const ParamRow& row, const BlockFormat& format, uint8_t* block, int slot, int stored)
{
    recordStore(block + blockRecordOffset(format, slot), row, stored);
}

std::string blockTag(const std::vector<uint8_t>& block)
{
    const char* text = reinterpret_cast<const char*>(block.data());
    // Bounded by both the tag area and the block's size, so a short or unterminated block is not
    // read past its end.
    return std::string(text, strnlen(text, block.size() < blockTagArea ? block.size() : blockTagArea));
}

bool applySet(const ParamTable& table, const std::string& set, uint8_t* block, int slot, std::string* why)
{
    const char* tag = currentFormat(table).tag;
    // Splits at the first '='; any later one belongs to the value.
    const size_t eq = set.find('=');
    const ParamRow* row = eq == std::string::npos ? nullptr : paramRowNamed(table, set.substr(0, eq).c_str());
    if (!row) {
        *why = "--set " + set + ": " + (eq == std::string::npos ? "expected NAME=VALUE" : "unknown parameter") +
               "; names for \"" + tag + "\": " + paramNames(table);
        return false;
    }
    int stored = 0;
    char reason[256];
    if (!parseParamValue(*row, set.c_str() + eq + 1, &stored, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    // Reached only after a successful parse, so a refused setting leaves the block as it was. The
    // block must already be in the table's current format.
    blockFieldStore(*row, currentFormat(table), block, slot, stored);
    return true;
}
