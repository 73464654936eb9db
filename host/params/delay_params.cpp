// --set names of the delay plug-in.
#include "paramtable.h"

const ParamTable delayParamTable = {"Delay 1.1", 208, 20, nullptr, 0};
