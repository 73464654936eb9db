// fxrack params: a block's tag, then each slot in use as its --set line.
#pragma once

#include "core/options.h"

namespace fxrack {

int runParams(int argc, char** argv);

}  // namespace fxrack
