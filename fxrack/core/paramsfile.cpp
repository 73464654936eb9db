/*
 * Turns the bytes of a parameter file into either settings text or a checked, padded block, and
 * then works out which settings go on top. takeParamsFile() fills the ParamsFile that
 * runSettings() reads; text passes through the first unparsed, because its names need the table
 * found by the plug-in's block tag in the second.
 */
#include "core/paramsfile.h"

#include <algorithm>
#include <cstring>

#include "core/hostlib.h"
#include "paramsettings.h"
#include "paramtext.h"
#include "slots.h"
#include "suitetables.h"

namespace fxrack {

bool takeParamsFile(const std::string& path, std::vector<uint8_t> bytes, ParamsFile* file, std::string* why)
{
    *file = ParamsFile();
    if (bytes.empty()) {
        *why = path + ": empty; expected a parameter block or NAME=VALUE settings";
        return false;
    }
    if (isSettingsText(bytes)) {
        file->isText = true;
        file->text.assign(bytes.begin(), bytes.end());
        return true;
    }
    // The form name follows a four-byte id and a four-byte size, so it sits at offset 8 and 12
    // bytes must be there to compare.
    if (bytes.size() >= 12 && (std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RF64", 4) == 0) &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        *why = path + " is a WAV file, not a parameter block";
        return false;
    }
    // The flag byte of every slot must be present, and a zero must end the tag within its area.
    if (bytes.size() < blockFlagsOffset + slotCount || std::memchr(bytes.data(), 0, blockTagArea) == nullptr) {
        *why = path + ": not a parameter block (too short or no tag)";
        return false;
    }
    // The plug-in reads each record from its fixed place whatever the length.
    const std::string tag = blockTag(bytes);
    if (const BlockFormat* format = blockFormatFor(tag.c_str())) {
        // Records lie in slot order, so the highest slot flagged 1 sets the length: with slots 0
        // and 3 in use, four records must fit after recordStart. With none in use highest stays -1
        // and no record is required.
        int highest = -1;
        for (int s = 0; s < format->slotsCovered; ++s)
            if (bytes[blockFlagsOffset + s] == 1)
                highest = s;
        const size_t needed = format->recordStart + size_t(format->recordSize) * (highest + 1);
        if (highest >= 0 && bytes.size() < needed) {
            *why = path + ": cut short: " + std::to_string(bytes.size()) + " bytes, where a \"" + tag +
                   "\" block with slot " + std::to_string(highest) + " in use holds " + std::to_string(needed);
            return false;
        }
    }
    // Pads with zeros up to blockBufferSize; a longer file keeps its length.
    bytes.resize(std::max(bytes.size(), blockBufferSize));
    file->block = std::move(bytes);
    return true;
}

bool runSettings(const std::string& plugin, const std::vector<uint8_t>& block, const std::string& paramsPath,
                 const ParamsFile& file, const std::string& preset, const std::vector<std::string>& sets,
                 std::vector<std::string>* all, std::string* why)
{
    // Plain --set options need no table here, so an unknown block tag is refused only when text or
    // a preset is involved.
    if (!file.isText && preset.empty()) {
        *all = sets;
        return true;
    }
    const std::string tag = blockTag(block);
    const ParamTable* table = paramTableFor(tag.c_str());
    if (!table) {
        *why = plugin + ": fxrack has no parameter names for block tag \"" + tag + "\"";
        return false;
    }
    return gatherSettings(*table, paramsPath, file.isText ? &file.text : nullptr, preset, sets, all, why);
}

}  // namespace fxrack
