// The saturation's fast paths write what its exact path writes.
#include <gtest/gtest.h>

#include <ostream>

#include "fastpath_identity.h"
#include "saturation_sound.h"

namespace {

struct Setting {
    const char* name;
    SaturationSettings settings;  // threshold, drive, type, meter point, volume, bypass
};

const Setting settings[] = {
    {"defaults", {-200, 500, 1, 1, 0, 0}},
    {"hard", {-400, 1000, 1, 2, 0, 0}},
    {"threshold_30_drive_100", {-300, 1000, 1, 1, 0, 0}},
    {"tube", {-300, 800, 2, 1, 60, 0}},
    {"drive_0", {-400, 0, 1, 1, 0, 0}},
    {"drive_1", {-400, 1, 1, 0, 100, 0}},
    {"loud", {0, 100, 1, 1, 100, 0}},
    {"quiet_out", {-350, 700, 1, 1, -300, 0}},
    {"block_extremes", {-32768, 32767, 1, 2, 32767, 0}},
    {"drive_negative", {-300, -500, 1, 2, 0, 0}},  // a stored drive below 0 bends alike
};

// CTest lists the settings by name.
void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

struct SaturationFastPath : ::testing::TestWithParam<Setting> {};

TEST_P(SaturationFastPath, WritesWhatTheExactPathWrites)
{
    const Setting& s = GetParam();
    auto rings = std::make_unique<MeterRings>();
    long compared = fastpath::compareWithExact<int32_t>(
        s.name, 7, fastpath::samplesWanted(2000000),
        [&](int32_t* samples, uint32_t frames, uint32_t position) {
            saturationProcess32(samples, frames, position, 8388608.0, s.settings, rings.get());
        },
        [](KernelPath) {});
    std::printf("%s: %ld samples compared\n", s.name, compared);
}

INSTANTIATE_TEST_SUITE_P(Settings, SaturationFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
