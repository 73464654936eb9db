// fxrack info: a library's exports, its effect's name, its block tag, its
// parameters and presets.
#pragma once

#include "core/options.h"

int runInfo(int argc, char** argv);
extern const fxrack::OptionTable infoOptionTable;
