// --set names of the saturation plug-in.
#include "paramtable.h"

const ParamTable saturationParamTable = {"Sat 1.1", 208, 12, nullptr, 0};
