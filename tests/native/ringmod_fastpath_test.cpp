// The ring modulator's fast paths write what its exact path writes.
#include <gtest/gtest.h>

#include <ostream>

#include "fastpath_identity.h"
#include "ringmod_sound.h"

namespace {

struct Setting {
    const char* name;
    RingmodSettings settings;  // ringFreq, ringDepth, lfoSpeed, lfoDepth
    uint32_t rate;
};

const Setting settings[] = {
    {"defaults", {500, 250, 500, 0}, 44100},
    {"swept", {880, 600, 50, 300}, 44100},
    {"swept_96k", {440, 1000, 500, 300}, 96000},
    {"carrier_5000_at_8k", {5000, 1000, 500, 0}, 8000},
    {"swept_5000_at_8k", {5000, 700, 5000, 1000}, 8000},
    {"index_5e5", {5000, 1000, 1, 1000}, 44100},
    {"depth_0", {500, 0, 500, 300}, 44100},
    {"fast_lfo", {2500, 750, 5000, 1000}, 48000},
    {"block_extremes", {32767, 32767, -5, 32767}, 44100},
};

// CTest lists the settings by name.
void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

struct RingmodFastPath : ::testing::TestWithParam<Setting> {};

TEST_P(RingmodFastPath, WritesWhatTheExactPathWrites)
{
    const Setting& s = GetParam();
    fastpath::compareBothWidths(s.name, 11, fastpath::samplesWanted(1000000),
                                [&](auto* samples, uint32_t frames, uint32_t position) {
        if constexpr (sizeof(*samples) == 2)
            ringmodProcess16(samples, frames, position, s.rate, s.settings);
        else
            ringmodProcess32(samples, frames, position, s.rate, s.settings);
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, RingmodFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
