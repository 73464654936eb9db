// The range of a stored parameter: enforced where the user edits, and used by
// the sound routines to hold values that arrived through a block.
#pragma once

#include <cstdint>

struct ParamRange {
    int16_t minimum;
    int16_t maximum;
};

inline int heldTo(int v, ParamRange range)
{
    return v < range.minimum ? range.minimum : (v > range.maximum ? range.maximum : v);
}
