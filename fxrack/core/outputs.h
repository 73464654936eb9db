// The rules of every file a command writes: refused before any work when it
// is a file the run reads, another output of the run, or named for contents
// other than what is written; and outputs that belong together replace their
// files only when all are complete.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/hostfiles.h"

namespace fxrack {

enum class Contents { audio, picture, any };

struct WrittenPath {
    std::string option;  // "--out", or empty for a positional argument
    std::string path;    // empty when not asked for
    Contents contents;
};
struct ReadPath {
    std::string path;    // empty when not given
    const char* role;    // "the input file"
};

// One line naming the option and the file on a refusal.
bool checkOutputs(const std::vector<WrittenPath>& outputs, const std::vector<ReadPath>& inputs, std::string* why);

// Each file flushed and its size checked, then each renamed over its
// output; a null file is skipped.
bool commitTogether(const std::vector<std::pair<OutputFile*, uint64_t>>& files, std::string* why);

}  // namespace fxrack
