#include "tremolo_fast_lanes.h"

bool tremoloFastPathTakes(const TremoloShape& s, uint32_t last)
{
    const double angle = s.B * (static_cast<double>(last) + 1);
    return angle <= fastSinLimit && angle / (2 * suitePi) < 0x1p50;
}

void tremoloFastSse2(int16_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes2>(samples, frames, position, s);
}

void tremoloFastSse2(int32_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes2>(samples, frames, position, s);
}
