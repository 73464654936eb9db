#include "paramtable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const ParamTable* const tables[] = {&ringmodParamTable, &tremoloParamTable, &delayParamTable,
                                    &saturationParamTable};

// The shortest text that shows a range bound ("0.01", "5000", "-inf" is a choice).
void formatBound(double v, char* out, int size) { std::snprintf(out, size, "%.10g", v); }
}  // namespace

const ParamTable* paramTableFor(const char* tag)
{
    for (const ParamTable* t : tables)
        if (std::strcmp(t->tag, tag) == 0)
            return t;
    return nullptr;
}

bool parseParamValue(const ParamRow& row, const char* text, int* stored, char* why, int whySize)
{
    for (int i = 0; i < row.choiceCount; ++i) {
        if (std::strcmp(text, row.choices[i].name) == 0) {
            *stored = row.choices[i].stored;
            return true;
        }
    }
    char lo[32], hi[32];
    formatBound(row.typedMinimum, lo, sizeof lo);
    formatBound(row.typedMaximum, hi, sizeof hi);
    char words[128] = "";
    for (int i = 0; i < row.choiceCount; ++i) {
        std::strncat(words, i ? ", " : " or ", sizeof words - std::strlen(words) - 1);
        std::strncat(words, row.choices[i].name, sizeof words - std::strlen(words) - 1);
    }
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    if (!row.numbersAllowed || end == text || *end != 0 || !std::isfinite(typed)) {
        if (row.numbersAllowed)
            std::snprintf(why, whySize, "--set %s=%s: not a number; expected %s to %s %s%s", row.name, text, lo, hi,
                          row.unit, words);
        else
            std::snprintf(why, whySize, "--set %s=%s: expected%s", row.name, text, words + 3);
        return false;
    }
    if (typed < row.typedMinimum || typed > row.typedMaximum) {
        std::snprintf(why, whySize, "--set %s=%s: out of range %s to %s %s%s", row.name, text, lo, hi, row.unit,
                      words);
        return false;
    }
    // As the setup window's number fields: offset, factor, truncation toward zero.
    *stored = static_cast<int>(std::trunc((typed + row.offset) * row.factor));
    return true;
}

std::string blockTag(const std::vector<uint8_t>& block)
{
    return std::string(reinterpret_cast<const char*>(block.data()), strnlen(reinterpret_cast<const char*>(block.data()), 32));
}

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
        const std::string name = set.substr(0, eq);
        const ParamRow* row = nullptr;
        for (int i = 0; i < table->rowCount; ++i)
            if (name == table->rows[i].name)
                row = &table->rows[i];
        if (eq == std::string::npos || !row) {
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
        uint8_t* field = block.data() + table->recordStart + row->fieldOffset;
        field[0] = static_cast<uint8_t>(stored & 0xff);
        if (row->fieldWidth == 2)
            field[1] = static_cast<uint8_t>((stored >> 8) & 0xff);
    }
    return true;
}
