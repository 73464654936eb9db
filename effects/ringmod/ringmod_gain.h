// A frame's gain exactly as the exact routine computes it, for the fast
// paths' doubtful frames. Internal to each unit that includes it.
#pragma once

#include "ringmod_fast.h"
#include "suitemath.h"

namespace {

// The LFO's sine at frame angle x, with its phase offset.
inline double ringmodLfoSine(double x, const LfoPhase& p)
{
    return p.angle == 0 ? suiteSin(x) : suiteSin(x) * p.cosOf + suiteCos(x) * p.sinOf;
}

inline double exactRingmodGain(double n, const RingmodShape& s)
{
    const double a = s.wC * n + s.carrierPhase;
    const double phi = s.K != 0 ? a - s.K * ringmodLfoSine(s.wL * n, s.lfo) : a;
    return s.d * suiteSin(phi) - (s.d - 1);
}

}  // namespace
