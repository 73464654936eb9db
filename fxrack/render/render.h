// fxrack render: a WAV file through a slot of a plug-in, as the host renders.
#pragma once

#include "core/options.h"

namespace fxrack {

int runRender(int argc, char** argv);
extern const OptionTable renderOptionTable;

}  // namespace fxrack
