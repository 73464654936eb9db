#include <cmath>

#include "tremolo_fast_lanes.h"

bool tremoloFastPathTakes(const TremoloShape& s, uint32_t last)
{
    // The sine and the square walk, their phase added by the angle sum; the
    // triangle's floor is exact below 2^50 turns.
    const double angle = s.B * (static_cast<double>(last) + 1) + (s.function == triangleFunction ? std::fabs(s.phase) : 0);
    return s.function == triangleFunction ? angle < 0x1p50 * (2 * suitePi) : angle <= sineWalkLimit;
}

void tremoloFastSse2(int16_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes2>(samples, frames, position, s);
}

void tremoloFastSse2(int32_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes2>(samples, frames, position, s);
}
