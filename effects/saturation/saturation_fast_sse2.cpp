#include "saturation_fast_lanes.h"

bool saturationFastPathPays(const SaturationShape& shape)
{
    return upperDoubt(shape) < 1.0 / 64 && lowerDoubt(shape) < 1.0 / 64;
}

void saturationShapeSse2(int32_t* samples, uint32_t frames, const SaturationShape& shape)
{
    shapeInLanes<Lanes2>(samples, frames, shape);
}
