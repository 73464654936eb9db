// fxrack info: a library's exports, its effect's name, its block tag, its
// parameters and presets.
#pragma once

#include "core/options.h"

namespace fxrack {

int runInfo(int argc, char** argv);
extern const OptionTable infoOptionTable;

}  // namespace fxrack
