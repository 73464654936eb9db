// The ring modulator's fast paths write what its exact path writes, and an
// instance's kept constants follow every change of setting, rate and path.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "fastpath_identity.h"
#include "key_cases.h"
#include "ringmod_instance.h"
#include "ringmod_sound.h"

namespace {

struct Setting {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    RingmodSettings settings;  // ringFreq, ringDepth, lfoSpeed, lfoDepth
    uint32_t rate;
};

// Frequencies are in Hz, LFO speeds in hundredths of a Hz, depths in thousandths. The rows at 8000
// Hz put the carrier above half the rate. In index_5e5 the LFO runs at 0.01 Hz, so the sweep's
// index is 5000 / 0.01 = 500000. The last row lies outside the ranges the routine holds settings
// to.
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

template <class Sample>
void render(RingmodInstance& prepared, Sample* samples, uint32_t frames, uint32_t position, uint32_t rate,
            const RingmodSettings& settings)
{
    if constexpr (sizeof(Sample) == 2)
        ringmodProcessWith(prepared, samples, frames, position, rate, settings);
    else
        ringmodProcessWith(prepared, samples, frames, position, rate, settings);
}

struct RingmodFastPath : ::testing::TestWithParam<Setting> {};

// Each path renders its buffers with an instance of its own, as a plug-in
// does, so its constants are made once and kept.
TEST_P(RingmodFastPath, WritesWhatTheExactPathWrites)
{
    const Setting& s = GetParam();
    // Indexed by the value of KernelPath, so a fourth path needs a fourth element here.
    RingmodInstance instances[3]{};
    RingmodInstance* current = &instances[0];
    // Only moves the pointer; process reads it at each call, so the buffers after a switch go to
    // the new path's instance.
    const auto use = [&](KernelPath path) { current = &instances[static_cast<int>(path)]; };
    const auto process = [&](auto* samples, uint32_t frames, uint32_t position) {
        render(*current, samples, frames, position, s.rate, s.settings);
    };
    const long samples = fastpath::samplesWanted(1000000);
    // The two widths share the wanted number of samples, half each. The 32-bit run goes on with
    // the instances of the 16-bit run, so constants made for one width must serve the other.
    long compared = fastpath::compareWithExact<int16_t>(std::string(s.name) + " 16-bit", 11, samples / 2, process, use);
    compared += fastpath::compareWithExact<int32_t>(std::string(s.name) + " 32-bit", 12, samples / 2, process, use);
    std::printf("%s: %ld samples compared\n", s.name, compared);
}

INSTANTIATE_TEST_SUITE_P(Settings, RingmodFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// One instance through a run of changes, each buffer against a new
// instance's: constants kept from before a change would show.
TEST(RingmodInstance, FollowsEveryChangeOfSettingRateAndPath)
{
    struct Step {
        RingmodSettings settings;
        uint32_t rate;
        KernelPath path;
    };
    // Down to the row with LFO depth 0, each row differs from the one before in one field at most,
    // so a failing step points to the field whose change was missed. The row after it changes
    // depth and path together.
    const Step steps[] = {
        {{880, 600, 50, 300}, 44100, KernelPath::avx2},
        {{880, 600, 50, 300}, 44100, KernelPath::avx2},  // kept
        {{881, 600, 50, 300}, 44100, KernelPath::avx2},
        {{881, 601, 50, 300}, 44100, KernelPath::avx2},
        {{881, 601, 51, 300}, 44100, KernelPath::avx2},
        {{881, 601, 51, 301}, 44100, KernelPath::avx2},
        {{881, 601, 51, 301}, 48000, KernelPath::avx2},
        {{881, 601, 51, 301}, 48000, KernelPath::sse2},  // the walk's step for two lanes
        {{881, 601, 51, 301}, 48000, KernelPath::avx2},
        {{881, 601, 51, 0}, 48000, KernelPath::avx2},    // the sweep off and on
        {{881, 601, 51, 301}, 48000, KernelPath::exact},
        {{881, 601, 51, 301}, 48000, KernelPath::avx2},
    };
    // Scattered values over the signed 24-bit range: the first is -8388608, the second 3635633 -
    // 8388608 = -4752975. 16777216 divides 2^32, so the width of size_t makes no difference.
    std::vector<int32_t> input(2 * 1024);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<int32_t>((i * 2654435761u) % 16777216) - 8388608;
    RingmodInstance kept{};
    uint32_t position = 1000;
    for (const Step& step : steps) {
        useKernelPath(step.path);
        auto fromKept = input, fromNew = input;
        // Made anew in each step, so it can hold no constants from an earlier one; kept lives
        // through all the steps.
        RingmodInstance fresh{};
        render(kept, fromKept.data(), 1024, position, step.rate, step.settings);
        render(fresh, fromNew.data(), 1024, position, step.rate, step.settings);
        EXPECT_EQ(fromKept, fromNew) << "step " << (&step - steps) << " on " << kernelPathName(step.path);
        // Each buffer starts where the last one ended, at 1000, 2024, 3048 and so on, as in
        // playback.
        position += 1024;
    }
    // The path is set outside the instances and outlasts the test, so it is put at avx2 whatever
    // the last row used.
    useKernelPath(KernelPath::avx2);
}

TEST(RingmodKey, EachFieldAloneMakesTheConstantsAgain)
{
    // Each case below alters one field of this key. The LFO depth is not 0 here, so that setting
    // it to 0 turns the sweep off. A field added to RingmodKey needs a case of its own.
    const RingmodKey base{{880, 600, 50, 300}, 44100, KernelPath::sse2};
    expectMadeForEveryKey<RingmodKey, RingmodShape, ringmodShapeFor>(
        base, {
                  {"ringFreq", changed(base, [](RingmodKey& k) { k.settings.ringFreq = 881; })},
                  {"ringDepth", changed(base, [](RingmodKey& k) { k.settings.ringDepth = 601; })},
                  {"lfoSpeed", changed(base, [](RingmodKey& k) { k.settings.lfoSpeed = 51; })},
                  {"lfoDepth", changed(base, [](RingmodKey& k) { k.settings.lfoDepth = 0; })},
                  {"sampleRate", changed(base, [](RingmodKey& k) { k.sampleRate = 48000; })},
                  {"path", changed(base, [](RingmodKey& k) { k.path = KernelPath::exact; })},
              });
}

}  // namespace
