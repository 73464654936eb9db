/*
 * Instantiates the shared lane code with Lanes4: groups of four stereo frames, a remainder of one
 * to three taking the exact gain.
 */
#include "ringmod_fast_lanes.h"

void ringmodStepAvx2(RingmodShape& s) { prepareLfoStep<Lanes4>(s); }

void ringmodFastAvx2(int16_t* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    modulateFast<Lanes4>(samples, frames, position, s);
}

void ringmodFastAvx2(int32_t* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    modulateFast<Lanes4>(samples, frames, position, s);
}
