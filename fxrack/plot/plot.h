// fxrack plot: a picture of what a setting does, measured through the plug-in.
#pragma once

#include "core/options.h"

namespace fxrack {

int runPlot(int argc, char** argv);
extern const OptionTable plotOptionTable;

}  // namespace fxrack
