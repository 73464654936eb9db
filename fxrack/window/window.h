// fxrack shot and fxrack gui: a slot's setup window pictured, or opened in a
// host window that logs its notifications.
#pragma once

#include <windows.h>

#include "core/options.h"

namespace fxrack {

int runShot(int argc, char** argv);
int runGui(int argc, char** argv);
extern const OptionTable shotOptionTable, guiOptionTable;

}  // namespace fxrack
