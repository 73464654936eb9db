// The tremolo's LFO under a speed that moves every block: its phase goes on
// from where it was, so a change late in a session is as smooth as one at
// its start.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine_sweep.h"
#include "tremolo_params.h"

extern const ParamTable tremoloParamTable;

namespace {

TEST(TremoloUnderAutomation, ASpeedChangeLateInASessionIsAsSmoothAsAtItsStart)
{
    for (const uint32_t start : sessionStarts) {
        const double index = engineSweepIndex(tremoloParamTable, modSpeedParam, 1, 2000, start);
        std::printf("modSpeed swept from frame %u: zipper index %.2f\n", start, index);
        EXPECT_LE(index, smoothZipperIndex) << start;
    }
}

}  // namespace
