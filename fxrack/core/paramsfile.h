// What a run starts its slot from: the --params file, either a parameter
// block or settings text (told apart by content), and the settings applied
// on top of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxrack {

struct ParamsFile {
    std::vector<uint8_t> block;  // a block, padded to what a plug-in may read; empty for text
    std::string text;            // settings text
    bool isText = false;
};

// Checks the bytes of a --params file: a block must hold the record of every
// slot it marks in use; text is read later, against the plug-in's table.
// False with "PATH: reason".
bool takeParamsFile(const std::string& path, std::vector<uint8_t> bytes, ParamsFile* file, std::string* why);

// The settings a run applies to its slot, in order: a text --params file's,
// the --preset's, the --set options'. `block` is the plug-in's current
// block, whose tag names its table. False with a one-line reason.
bool runSettings(const std::string& plugin, const std::vector<uint8_t>& block, const std::string& paramsPath,
                 const ParamsFile& file, const std::string& preset, const std::vector<std::string>& sets,
                 std::vector<std::string>* all, std::string* why);

}  // namespace fxrack
