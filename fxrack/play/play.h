// fxrack play: the host while it plays, with the plug-in's setup window open.
#pragma once

#include "core/options.h"

namespace fxrack {

int runPlay(int argc, char** argv);
extern const OptionTable playOptionTable;

}  // namespace fxrack
