#include "lv2effect.h"

// Nothing beyond the defaults: a render moves the lines, so a second render
// of the same input differs and settings are not faded.
const Lv2Effect lv2Effect = {};
