/*
 * Finds parameter tables by exact comparison of a tag with those of the four effects, walking the
 * array in order until the first match. One lookup accepts just current tags, while the other two
 * also search the older formats. Applying texts builds on the first: the block's own tag picks the
 * table, which then resolves the names in the texts.
 */
#include "suitetables.h"

#include <cstring>

#include "paramtext.h"

extern const ParamTable ringmodParamTable;
extern const ParamTable tremoloParamTable;
extern const ParamTable delayParamTable;
extern const ParamTable saturationParamTable;

namespace {
const ParamTable* const tables[] = {&ringmodParamTable, &tremoloParamTable, &delayParamTable,
                                    &saturationParamTable};
}  // namespace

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

const ParamTable* tableOfBlockFormat(const char* tag)
{
    for (const ParamTable* t : tables)
        for (int i = 0; i < t->formatCount; ++i)
            if (std::strcmp(t->formats[i].tag, tag) == 0)
                return t;
    return nullptr;
}

bool applySets(const std::vector<std::string>& sets, const std::string& plugin, std::vector<uint8_t>& block,
               int slot, std::string* why)
{
    const std::string tag = blockTag(block);
    // A block in an older format is refused here, because this lookup compares current tags alone.
    const ParamTable* table = paramTableFor(tag.c_str());
    if (!table) {
        *why = plugin + ": fxrack has no parameter names for block tag \"" + tag + "\"";
        return false;
    }
    // Texts go in order straight into the caller's block; a failure stops the loop and leaves the
    // earlier ones applied.
    for (const std::string& set : sets)
        if (!applySet(*table, set, block.data(), slot, why))
            return false;
    return true;
}
