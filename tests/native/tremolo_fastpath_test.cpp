// The tremolo's fast paths write what its exact path writes.
#include <gtest/gtest.h>

#include <ostream>

#include "fastpath_identity.h"
#include "tremolo_sound.h"

namespace {

struct Setting {
    const char* name;
    TremoloSettings settings;  // modSpeed, modDepth, modFunction, modMode
    uint32_t rate;
};

const Setting settings[] = {
    {"sine", {500, 500, 0, 0}, 44100},
    {"sine_autopan", {37, 800, 0, 1}, 44100},
    {"sine_depth_0", {500, 0, 0, 0}, 44100},
    {"sine_fast_8k", {2000, 1000, 0, 1}, 8000},
    {"triangle", {500, 900, 1, 0}, 44100},
    {"triangle_autopan_96k", {1999, 1000, 1, 1}, 96000},
    {"square", {2000, 1000, 2, 0}, 44100},
    {"square_autopan_8k", {733, 1000, 2, 1}, 8000},
    {"square_depth_87", {1999, 870, 2, 0}, 44100},
    {"square_autopan_depth_30", {500, 300, 2, 1}, 48000},
    {"sine_depth_87", {1999, 870, 0, 1}, 44100},
    {"block_extremes", {32767, 32767, 7, 1}, 44100},
};

// CTest lists the settings by name.
void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

struct TremoloFastPath : ::testing::TestWithParam<Setting> {};

TEST_P(TremoloFastPath, WritesWhatTheExactPathWrites)
{
    const Setting& s = GetParam();
    fastpath::compareBothWidths(s.name, 21, fastpath::samplesWanted(1000000),
                                [&](auto* samples, uint32_t frames, uint32_t position) {
        if constexpr (sizeof(*samples) == 2)
            tremoloProcess16(samples, frames, position, s.rate, s.settings);
        else
            tremoloProcess32(samples, frames, position, s.rate, s.settings);
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, TremoloFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
