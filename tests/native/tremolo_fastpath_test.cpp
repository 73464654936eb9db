// The tremolo's fast paths write what its exact path writes.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "fastpath_identity.h"
#include "key_cases.h"
#include "tremolo_instance.h"
#include "tremolo_params.h"
#include "tremolo_sound.h"

namespace {

// Holds the tremolo's kernel paths to one another, and the constants an instance keeps to freshly
// made ones. The parameterised test feeds each setting through tremoloProcessWith, with the
// instance picked by the kernel path then in force. The second test drives one long-lived instance
// through a series of changes beside a new instance per step. The last alters one key field at a
// time. The kernel path is set apart from the call, so it has to be chosen before the processing
// it is meant for.
struct Setting {
    const char* name;
    TremoloSettings settings;  // modSpeed, modDepth, modFunction, modMode
    uint32_t rate;
};

// Raw parameter values: speed 500 is 5 Hz and depth 870 is 0.87. The last row lies outside the
// ranges, so it also checks that the paths agree on held values, and on function 7, which acts as
// the square.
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
    // An instance per path, as a slot keeps one: each path runs on the
    // constants it kept from its own earlier buffers.
    const Setting& s = GetParam();
    TremoloInstance instances[3];
    fastpath::compareBothWidths(s.name, 21, fastpath::samplesWanted(1000000),
                                [&](auto* samples, uint32_t frames, uint32_t position) {
        // The path's enum value is the index, so a path numbered 3 or more would need a longer
        // array.
        TremoloInstance& instance = instances[static_cast<int>(kernelPath())];
        if constexpr (sizeof(*samples) == 2)
            tremoloProcessWith(instance, samples, frames, position, s.rate, s.settings);
        else
            tremoloProcessWith(instance, samples, frames, position, s.rate, s.settings);
    });
}

// The names become parts of test names, which GoogleTest wants unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, TremoloFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

TEST(TremoloInstanceConstants, FollowEveryChangeOfSettingRateAndPath)
{
    // One instance through a change of each kind, against a fresh instance
    // for the new setting: what the instance keeps must never outlive it.
    struct Change {
        const char* what;
        TremoloSettings settings;
        uint32_t rate;
        KernelPath path;
    };
    const KernelPath fastest = machineHasAvx2() ? KernelPath::avx2 : KernelPath::sse2;
    // Up to "path", each row differs from the one before in one respect, so a failure names the
    // field whose change went unnoticed. "back" returns to the first row, which constants left
    // from the start must not answer wrongly.
    const Change changes[] = {
        {"start", {733, 870, 2, 0}, 44100, fastest},
        {"speed", {1999, 870, 2, 0}, 44100, fastest},
        {"depth", {1999, 300, 2, 0}, 44100, fastest},
        {"function", {1999, 300, 0, 0}, 44100, fastest},
        {"mode", {1999, 300, 0, 1}, 44100, fastest},
        {"rate", {1999, 300, 0, 1}, 8000, fastest},
        {"path", {1999, 300, 0, 1}, 8000, KernelPath::sse2},
        {"back", {733, 870, 2, 0}, 44100, fastest},
    };
    std::vector<int16_t> input(2 * 4096);
    // 7919 is odd, so the products modulo 65536 do not repeat within these 8192 samples; the first
    // two are -32768 and -24849.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    TremoloInstance kept;
    for (const Change& c : changes) {
        // Both calls below run on this path, so a difference can come from the kept constants
        // alone.
        useKernelPath(c.path);
        TremoloInstance fresh;
        auto got = input, expected = input;
        tremoloProcessWith(kept, got.data(), 4096, 123456, c.rate, c.settings);
        tremoloProcessWith(fresh, expected.data(), 4096, 123456, c.rate, c.settings);
        EXPECT_EQ(got, expected) << c.what;
    }
    useKernelPath(KernelPath::avx2);
}

TEST(TremoloKey, EachFieldAloneMakesTheConstantsAgain)
{
    // The values lie inside the ranges, so a step of one is not lost to holding: a speed of 2001
    // would give the same sound as 2000.
    const TremoloKey base{{1000, 500, modSine, modTremolo}, 44100, KernelPath::sse2};
    expectMadeForEveryKey<TremoloKey, TremoloShape, tremoloShapeFor>(
        base, {
                  {"modSpeed", changed(base, [](TremoloKey& k) { k.settings.modSpeed = 1001; })},
                  {"modDepth", changed(base, [](TremoloKey& k) { k.settings.modDepth = 501; })},
                  {"modFunction", changed(base, [](TremoloKey& k) { k.settings.modFunction = modSquare; })},
                  {"modMode", changed(base, [](TremoloKey& k) { k.settings.modMode = modAutopan; })},
                  {"sampleRate", changed(base, [](TremoloKey& k) { k.sampleRate = 48000; })},
                  {"path", changed(base, [](TremoloKey& k) { k.path = KernelPath::avx2; })},
              },
        [](const TremoloShape& a, const TremoloShape& b) {
            // Compared exactly, with no tolerance. A new field of TremoloShape has to be added
            // here, or a stale value in it would pass.
            return a.A == b.A && a.B == b.B && a.norm == b.norm && a.inverseNorm == b.inverseNorm &&
                   a.troughGain == b.troughGain && a.cosOfStep == b.cosOfStep && a.sinOfStep == b.sinOfStep &&
                   a.function == b.function && a.autopan == b.autopan;
        });
}

}  // namespace
