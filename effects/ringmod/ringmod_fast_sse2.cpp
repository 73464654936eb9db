#include <cmath>

#include "ringmod_fast_lanes.h"
#include "samples.h"

bool ringmodFastPathPays(const RingmodShape& s, uint32_t position, uint32_t frames, int bytes)
{
    const double last = static_cast<double>(position) + frames;
    if (!(s.wC * last + std::fabs(s.carrierPhase) + s.K <= fastSinLimit && (s.K == 0 || s.wL * last <= sineWalkLimit)))
        return false;
    // The doubt of a typical sample (24-bit audio in 32-bit buffers); the
    // test on every sample keeps the result exact either way.
    const double typicalPeak = fullScaleFor(bytes);
    return s.d * (sineAgainstExact + 2 * s.K * lfoWalkAgainstExact(s)) * typicalPeak < 1.0 / 64;
}

void ringmodStepSse2(RingmodShape& s) { prepareLfoStep<Lanes2>(s); }

void ringmodFastSse2(int16_t* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    modulateFast<Lanes2>(samples, frames, position, s);
}

void ringmodFastSse2(int32_t* samples, uint32_t frames, uint32_t position, const RingmodShape& s)
{
    modulateFast<Lanes2>(samples, frames, position, s);
}
