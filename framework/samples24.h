// Float audio as the plug-ins take it: 32-bit samples carrying 24-bit audio,
// full scale 2^23. fxrack's float files are held to 24 bits, as the DLLs'
// host buffers are; the LV2 modules (and the page) keep a float chain's
// headroom above full scale in the 32-bit word. Within full scale both hand
// the sound routines the same integers.
#pragma once

#include <cstdint>

#include "samples.h"

inline constexpr int32_t max24 = 8388607;
inline constexpr int32_t min24 = -8388608;

inline int32_t clamp24(int64_t v) { return v > max24 ? max24 : (v < min24 ? min24 : static_cast<int32_t>(v)); }

// Truncated toward zero, held to 24 bits; NaN is silence.
inline int32_t floatTo24(float x)
{
    const double v = static_cast<double>(x) * fullScale24;
    if (v != v)
        return 0;
    if (v >= max24)
        return max24;
    if (v <= min24)
        return min24;
    return static_cast<int32_t>(v);
}

inline float floatFrom24(int32_t v) { return static_cast<float>(clamp24(v) / fullScale24); }

// With headroom: full scale 2^23 as above, held only at the word's limits
// (+-256.0, 48 dB above full scale), truncated toward zero; NaN is silence.
inline int32_t floatToSample32(float x)
{
    const double v = static_cast<double>(x) * fullScale24;
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

inline float floatFromSample32(int32_t v) { return static_cast<float>(v / fullScale24); }
