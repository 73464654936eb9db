#include "saturation_fast_lanes.h"

void saturationShapeAvx2(int32_t* samples, uint32_t frames, const SaturationShape& shape)
{
    shapeInLanes<Lanes4>(samples, frames, shape);
}
