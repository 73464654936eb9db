/*
 * Shapes four samples per vector; an odd last frame takes the scalar tail.
 */
#include "saturation_fast_lanes.h"

StereoPeaks saturationShapeAvx2(int32_t* samples, uint32_t frames, const SaturationShape& shape)
{
    return shapeInLanes<Lanes4>(samples, frames, shape);
}
