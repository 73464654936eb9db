// The saturation UI's LED meter, fed by meter port events as the panel's
// meter tick is by the rings: held peaks go out together on the repeating
// peak-hold tick, however recently they were reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effecthooks.h"
#include "lv2effect.h"
#include "saturation_meters.h"
#include "ui_face.h"

namespace {

struct Peaks {
    int left, right;
};

// The held peaks the face's control list shows.
Peaks peaksOf(const UiFace& face)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    uiFaceWriteControlList(face, out);
    std::fclose(out);
    Peaks peaks{999, 999};
    for (const char* line = text; line && *line;) {
        int level = 0;
        char side[8] = "";
        if (std::sscanf(line, "peak %*d %*d %*d %*d %*d %d %7s", &level, side) == 2)
            (std::strcmp(side, "left") == 0 ? peaks.left : peaks.right) = level;
        const char* next = std::strchr(line, '\n');
        line = next ? next + 1 : nullptr;
    }
    std::free(text);
    return peaks;
}

TEST(SaturationUi, HeldPeaksGoOutTogetherOnThePeakHoldTickNotAFixedTimeAfterEachPeak)
{
    constexpr float none = 1;  // no port event for that column
    const struct {
        double seconds;
        float left, right;  // meter port values at that time, in dB
        Peaks expected;
    } steps[] = {
        {10.0, none, none, {meterSilent, meterSilent}},  // the first idle call starts the ticks
        {11.0, -10, -30, {-10, -30}},
        {11.5, -20, -35, {-10, -30}},                    // falling: the peaks stay
        {12.4, -25, -12, {-10, -12}},                    // the right peak is new
        {12.5, none, none, {meterSilent, meterSilent}},  // one tick puts out both
        {12.6, -25, -14, {-25, -14}},                    // the next levels are the peaks again
        {14.9, none, none, {-25, -14}},
        {15.0, none, none, {meterSilent, meterSilent}},  // 2.5 s on
        {15.1, -0.5f, 3, {0, 0}},                        // above -1 dB lights the top row
    };
    UiFace* face = uiFaceCreate("", UiPorts{});
    ASSERT_NE(face, nullptr);
    for (const auto& step : steps) {
        if (step.left != none)
            uiFacePortEvent(*face, lv2MeterPort(*effectHooks.params, 0), step.left);
        if (step.right != none)
            uiFacePortEvent(*face, lv2MeterPort(*effectHooks.params, 1), step.right);
        uiFaceTick(*face, step.seconds);
        const Peaks got = peaksOf(*face);
        EXPECT_EQ(got.left, step.expected.left) << "at " << step.seconds << " s";
        EXPECT_EQ(got.right, step.expected.right) << "at " << step.seconds << " s";
    }
    uiFaceDestroy(face);
}

}  // namespace
