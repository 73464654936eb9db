// fxrack play: the host while it plays, with the plug-in's setup window open.
#pragma once

#include "core/options.h"

int runPlay(int argc, char** argv);
extern const fxrack::OptionTable playOptionTable;
