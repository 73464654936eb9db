// The bypass fade: switched at any frame, even back in mid-fade, the
// effect's share moves at most one step of the fade a frame and comes to
// rest exactly at 0 or 1, where the output is the input or the effect's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bypassfade.h"

namespace {

TEST(BypassFade, TurnsBackInMidFadeWithoutAJumpAndRestsExactly)
{
    const struct {
        uint32_t rate;
        bool first;
        std::vector<uint32_t> switches;  // frames at which the switch moves
    } cases[] = {
        {44100, true, {1000, 1100, 1150, 3000}},  // back after 100 and 50 frames
        {48000, false, {10, 11, 12, 13, 2000}},   // every frame for a while
        {8000, true, {1, 5000}},
        {1, true, {3, 4}},  // a fade of one frame
    };
    for (const auto& c : cases) {
        BypassFade fade;
        bool wet = c.first;
        double last = wet ? 1 : 0;
        size_t next = 0;
        const uint32_t length = bypassFadeAtRest(c.rate, true).length;
        for (uint32_t f = 0; f < 8000; ++f) {
            if (next < c.switches.size() && c.switches[next] == f) {
                wet = !wet;
                ++next;
            }
            bypassFadeFollow(fade, c.rate, wet);
            const double share = bypassFadeStep(fade);
            ASSERT_LE(std::fabs(share - last), 1.0 / length + 1e-12) << "frame " << f << " at " << c.rate;
            last = share;
        }
        EXPECT_EQ(last, wet ? 1.0 : 0.0);
        EXPECT_EQ(bypassFadeMixed(0.25f, -0.5f, last), wet ? -0.5f : 0.25f);
    }
    EXPECT_EQ(bypassFadeMixed(INFINITY, 0.5f, 1), 0.5f) << "at rest the effect's output alone";
}

}  // namespace
