// fxrack render: a WAV file through a slot of a plug-in, as the host renders.
#pragma once

#include "core/options.h"

int runRender(int argc, char** argv);
extern const fxrack::OptionTable renderOptionTable;
