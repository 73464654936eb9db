// A frame's gain exactly as the exact routine computes it, for the fast
// paths' doubtful frames. Internal to each unit that includes it.
#pragma once

#include "ringmod_fast.h"
#include "suitemath.h"

namespace {

inline double exactRingmodGain(double n, const RingmodShape& s)
{
    const double phi = s.K != 0 ? s.wC * n - s.K * suiteSin(s.wL * n) : s.wC * n;
    return s.d * suiteSin(phi) - (s.d - 1);
}

}  // namespace
