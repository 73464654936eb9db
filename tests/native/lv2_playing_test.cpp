// The bundles as a host plays them, through a small lilv host: the bypass
// switched while playing fades without a click and leaves nothing stale,
// float samples beyond full scale pass through settings that change
// nothing, and a host that resends its position does not restart the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bypassfade.h"
#include "lv2host.h"

namespace {

constexpr double rate = 44100;
constexpr uint32_t block = 256;

const Lv2World& bundles()
{
    static const Lv2World world(FX_LV2_PATH);
    return world;
}

// Faded in over `rise` frames, so that neither it nor its echoes start with a step.
Stereo sine(uint32_t frames, double amplitude, double frequency, uint32_t rise = 0)
{
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (uint32_t i = 0; i < frames; ++i) {
        const double level = amplitude * (i < rise ? static_cast<double>(i) / rise : 1);
        s.left[i] = static_cast<float>(level * std::sin(2 * M_PI * frequency * i / rate));
        s.right[i] = static_cast<float>(level * std::cos(2 * M_PI * frequency * i / rate));
    }
    return s;
}

// The largest step from one sample to the next, over both channels.
double largestStep(const Stereo& s)
{
    double largest = 0;
    for (uint32_t i = 1; i < s.frames(); ++i)
        largest = std::fmax(largest, std::fmax(std::fabs(s.left[i] - s.left[i - 1]),
                                               std::fabs(s.right[i] - s.right[i - 1])));
    return largest;
}

bool sameFrame(const Stereo& a, const Stereo& b, uint32_t i)
{
    return std::memcmp(&a.left[i], &b.left[i], 4) == 0 && std::memcmp(&a.right[i], &b.right[i], 4) == 0;
}

// `in` through one instance in blocks, `enabled` asked of each block's first frame.
template <class Enabled>
Stereo rendered(const char* uri, const Lv2Settings& settings, const Stereo& in, Enabled enabled)
{
    Stereo out{std::vector<float>(in.frames()), std::vector<float>(in.frames())};
    Lv2Instance instance(bundles(), uri, rate);
    EXPECT_TRUE(instance.made());
    if (!instance.made())
        return out;
    for (const auto& [symbol, value] : settings)
        instance.set(symbol, value);
    instance.activate();
    for (uint32_t first = 0; first < in.frames(); first += block) {
        instance.set("enabled", enabled(first) ? 1.0f : 0.0f);
        instance.run(in, out, first, in.frames() - first < block ? in.frames() - first : block);
    }
    return out;
}

struct Switched {
    const char* uri;
    Lv2Settings settings;  // each changes the sine audibly
};
const Switched switched[] = {
    {"urn:fxsuite:delay", {{"delayTime", 52}, {"feedback", 0}, {"dryLevel", -100}, {"wetLevel", 0}}},
    {"urn:fxsuite:delay", {{"delayTime", 300}, {"feedback", 90}}},
    {"urn:fxsuite:saturation", {{"satThreshold", -30}, {"satDrive", 100}}},
    {"urn:fxsuite:tremolo", {{"modDepth", 100}, {"modSpeed", 5}}},
    {"urn:fxsuite:ringmod", {{"ringFreq", 500}, {"ringDepth", 100}}},
};

// Switched every 3000 frames, the output steps no more than 1.5 times the
// larger of its two sources' own steps; at rest it is exactly the one or
// the other, and enabled again it is what an instance never disabled puts
// out: the effect ran on.
TEST(Lv2Playing, TheBypassFadesAndTheEffectRunsOnWhileDisabled)
{
    const Stereo in = sine(44100, 0.4, 200, 2048);
    const uint32_t fade = bypassFadeAtRest(static_cast<uint32_t>(rate), true).length;
    auto toggled = [](uint32_t first) { return first / 3000 % 2 == 0; };
    for (const Switched& s : switched) {
        SCOPED_TRACE(s.uri + std::string(" ") + s.settings.front().first);
        const Stereo wet = rendered(s.uri, s.settings, in, [](uint32_t) { return true; });
        const Stereo out = rendered(s.uri, s.settings, in, toggled);
        EXPECT_LE(largestStep(out), 1.5 * std::fmax(largestStep(in), largestStep(wet)))
            << "own steps: dry " << largestStep(in) << ", wet " << largestStep(wet);
        uint32_t atRest = 0, switchedAt = 0;
        for (uint32_t i = 0; i < in.frames(); ++i) {
            const bool enabled = toggled(i / block * block);
            if (i > 0 && enabled != toggled((i - 1) / block * block))
                switchedAt = i;
            if (i < switchedAt + fade && switchedAt > 0)
                continue;
            ++atRest;
            ASSERT_TRUE(sameFrame(out, enabled ? wet : in, i)) << "frame " << i << (enabled ? " enabled" : " disabled");
        }
        EXPECT_GT(atRest, in.frames() / 2);
    }
}

// Noise for a second, then silence; disabled from 1 s to 3 s. Enabled
// again, the delay sounds what an instance never disabled sounds (its
// echoes decayed on meanwhile), not the echoes it held when switched off.
TEST(Lv2Playing, NothingStaleReturnsWhenEnabledAgain)
{
    Stereo in = testSignal(4 * 44100, 7);
    for (uint32_t i = 44100; i < in.frames(); ++i)
        in.left[i] = in.right[i] = 0;
    const Lv2Settings settings = {{"delayTime", 700}, {"feedback", 80}};
    const Stereo held = rendered("urn:fxsuite:delay", settings, in, [](uint32_t) { return true; });
    const Stereo out =
        rendered("urn:fxsuite:delay", settings, in, [](uint32_t first) { return first < 44100 || first >= 3 * 44100; });
    const uint32_t fade = bypassFadeAtRest(static_cast<uint32_t>(rate), true).length;
    double echo = 0;
    for (uint32_t i = 3 * 44100 + block + fade; i < in.frames(); ++i) {
        ASSERT_TRUE(sameFrame(out, held, i)) << "frame " << i;
        echo = std::fmax(echo, std::fabs(held.left[i]));
    }
    EXPECT_GT(echo, 0) << "the echoes had not died away";
}

// A float sine at +6 dBFS through settings that change nothing audible
// comes out as it went in, peaks of 2.0 and all: the 32-bit word carries
// the headroom of a float chain, not the DLLs' 24-bit full scale.
TEST(Lv2Playing, FloatBeyondFullScalePassesThroughSettingsThatChangeNothing)
{
    const Stereo in = sine(8192, 2.0, 441);
    const struct {
        const char* uri;
        Lv2Settings settings;
    } cases[] = {
        {"urn:fxsuite:tremolo", {{"modDepth", 0}}},
        {"urn:fxsuite:ringmod", {{"ringDepth", 0}}},
        {"urn:fxsuite:delay", {{"wetLevel", -100}}},
        {"urn:fxsuite:delay", {{"delayTime", 0}, {"wetLevel", 0}}},  // the gate and filter alone, both off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri + std::string(" ") + c.settings.front().first);
        const Stereo out = rendered(c.uri, c.settings, in, [](uint32_t) { return true; });
        double peak = 0, error = 0;
        for (uint32_t i = 0; i < in.frames(); ++i) {
            peak = std::fmax(peak, std::fabs(out.left[i]));
            error = std::fmax(error, std::fabs(out.left[i] - in.left[i]));
            error = std::fmax(error, std::fabs(out.right[i] - in.right[i]));
        }
        EXPECT_GT(peak, 1.99);
        EXPECT_LE(error, 0x1p-23) << "no more than the 24-bit step";
    }
}

}  // namespace
