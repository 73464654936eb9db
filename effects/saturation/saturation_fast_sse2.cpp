/*
 * Derives a setting's constants, used at either lane width, and runs the two-sample version.
 */
#include "saturation_fast_lanes.h"

SaturationShape saturationShapeOf(double T, double k, double G, bool tape)
{
    const double k2 = 0.99 * k;
    SaturationShape s{.T = T, .k = k, .k2 = k2, .G = G, .tape = tape, .inverseK = 1 / k, .inverseK2 = 1 / k2,
                      .doubtUpper = 0, .doubtLower = 0, .fastPays = false};
    s.doubtUpper = upperDoubt(s);
    s.doubtLower = lowerDoubt(s);
    // Under 1/64 each way, the tanh's share leaves about one bent sample in 32 in doubt; k = 0
    // fails the test.
    s.fastPays = upperTanhDoubt(s) < 1.0 / 64 && lowerTanhDoubt(s) < 1.0 / 64;
    return s;
}

StereoPeaks saturationShapeSse2(int32_t* samples, uint32_t frames, const SaturationShape& shape)
{
    return shapeInLanes<Lanes2>(samples, frames, shape);
}
