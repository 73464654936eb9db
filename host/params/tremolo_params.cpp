// --set names of the tremolo plug-in.
#include "paramtable.h"

const ParamTable tremoloParamTable = {"TREMOLO/PAN 1.4", 208, 8, nullptr, 0};
