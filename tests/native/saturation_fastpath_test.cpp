// The saturation's fast paths write what its exact path writes.
#include <gtest/gtest.h>

#include <memory>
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

// The samples, and the meters: each path keeps rings of its own, which
// end up as the exact path's.
TEST_P(SaturationFastPath, WritesWhatTheExactPathWrites)
{
    const Setting& s = GetParam();
    std::unique_ptr<MeterRings> rings[3] = {std::make_unique<MeterRings>(), std::make_unique<MeterRings>(),
                                            std::make_unique<MeterRings>()};
    MeterRings* inUse = nullptr;
    long compared = fastpath::compareWithExact<int32_t>(
        s.name, 7, fastpath::samplesWanted(2000000),
        [&](int32_t* samples, uint32_t frames, uint32_t position) {
            saturationProcess32(samples, frames, position, s.settings,
                                saturationShapeFor(saturationKeyOf(s.settings, fullScaleFor(4))), inUse);
        },
        [&](KernelPath path) { inUse = rings[static_cast<int>(path)].get(); });
    for (KernelPath path : fastpath::fastPaths())
        for (uint32_t e = 0; e < meterEntries; ++e) {
            const MeterRings& fast = *rings[static_cast<int>(path)];
            ASSERT_EQ(fast.left[e].load(), rings[0]->left[e].load()) << kernelPathName(path) << " entry " << e;
            ASSERT_EQ(fast.right[e].load(), rings[0]->right[e].load()) << kernelPathName(path) << " entry " << e;
        }
    std::printf("%s: %ld samples compared\n", s.name, compared);
}

INSTANTIATE_TEST_SUITE_P(Settings, SaturationFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
