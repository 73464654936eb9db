// fxrack validate: checks that a library keeps the plug-in interface's
// contract, each group of checks in a child process of its own.
#pragma once

#include "core/options.h"

namespace fxrack {

int runValidate(int argc, char** argv);
extern const OptionTable validateOptionTable;
// The hidden command a child process runs: one group, its results written
// line by line to a file the parent reads.
int runValidateGroup(int argc, char** argv);

inline constexpr char validateGroupCommand[] = "validate-group";

}  // namespace fxrack
