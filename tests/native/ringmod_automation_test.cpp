// The ring modulator's carrier and LFO under settings that move every
// block: their phases go on from where they were, so a change late in a
// session is as smooth as one at its start.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine_sweep.h"
#include "ringmod_params.h"

extern const ParamTable ringmodParamTable;

namespace {

TEST(RingmodUnderAutomation, AChangeLateInASessionIsAsSmoothAsAtItsStart)
{
    struct Swept {
        const ParamRow& row;
        int from, to;
    };
    // The sweep's index moves with the carrier's frequency and the LFO's
    // depth too; the LFO sweeps the carrier throughout.
    const Swept controls[] = {{ringFreqParam, 50, 5000}, {lfoSpeedParam, 1, 1000}, {lfoDepthParam, 0, 1000}};
    for (const Swept& c : controls)
        for (const uint32_t start : sessionStarts) {
            const double index =
                engineSweepIndex(ringmodParamTable, c.row, c.from, c.to, start, {{&lfoDepthParam, 300}, {&lfoSpeedParam, 200}});
            std::printf("%s swept from frame %u: zipper index %.2f\n", c.row.name, start, index);
            EXPECT_LE(index, smoothZipperIndex) << c.row.name << " from " << start;
        }
}

}  // namespace
