/*
 * Runs the shared template with Lanes4 for both sample widths, two stereo frames to a step.
 */
#include "tremolo_fast_lanes.h"

void tremoloFastAvx2(int16_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes4>(samples, frames, position, s);
}

void tremoloFastAvx2(int32_t* samples, uint32_t frames, uint32_t position, const TremoloShape& s)
{
    tremoloFast<Lanes4>(samples, frames, position, s);
}
