// The bundles under automation: each continuous control swept once per
// 64-frame block across its range and back, on a 220 Hz sine, through a
// lilv host; the zipper index of each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include "lv2host.h"
#include "zipper_index.h"

namespace {

// Sweeps one control of a plugin at a time while a steady sine runs through it, and fails if the
// output shows steps at the block rate. The control's range is read from the bundle, a value is
// worked out for each block and set just before that block is run, and the collected output is
// then measured as a whole. The order matters: a value set after the run would act one block late.
constexpr double rate = 44100;
constexpr uint32_t block = 64;
constexpr uint32_t sweepFrames = 1378 * block;  // a second up, a second down

// Both channels carry the same sine at a quarter of full scale.
Stereo sine220(uint32_t frames)
{
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (uint32_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * 220 * i / rate));
    return s;
}

struct PortRange {
    float min, max;
};

// The port must exist under `symbol`, as the result of the lookup goes straight into the range
// query.
PortRange rangeOf(const Lv2World& world, const char* uri, const char* symbol)
{
    const LilvPlugin* plugin = world.plugin(uri);
    LilvNode* name = lilv_new_string(world.world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    const PortRange range{lilv_node_as_float(min), lilv_node_as_float(max)};
    // The three range nodes belong to the caller, so they are freed once their values have been
    // copied out.
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    return range;
}

// The control's value over the sweep at block `b`: from its minimum to its
// maximum and back.
float sweptValue(const PortRange& range, uint32_t b)
{
    // With 1378 blocks, block 0 gives the minimum, block 689 the maximum, and block 1377 ends
    // 1/689 of the range above the minimum, which is also the size of each step.
    const uint32_t blocks = sweepFrames / block;
    const double t = 2.0 * b / blocks;
    const double up = t <= 1 ? t : 2 - t;
    return static_cast<float>(range.min + up * (range.max - range.min));
}

struct SweptControl {
    const char* uri;
    const char* symbol;
};

TEST(Lv2Automation, EachContinuousControlSweptPerBlockStaysSmooth)
{
    const Lv2World world(FX_LV2_PATH);
    const SweptControl controls[] = {
        {"urn:fxsuite:ringmod", "ringFreq"},      {"urn:fxsuite:ringmod", "ringDepth"},
        {"urn:fxsuite:ringmod", "lfoSpeed"},      {"urn:fxsuite:ringmod", "lfoDepth"},
        {"urn:fxsuite:tremolo", "modSpeed"},      {"urn:fxsuite:tremolo", "modDepth"},
        {"urn:fxsuite:delay", "delayTime"},       {"urn:fxsuite:delay", "feedback"},
        {"urn:fxsuite:delay", "eqFreq"},          {"urn:fxsuite:delay", "gateThreshold"},
        {"urn:fxsuite:delay", "gateAttack"},      {"urn:fxsuite:delay", "gateRelease"},
        {"urn:fxsuite:delay", "dryLevel"},        {"urn:fxsuite:delay", "wetLevel"},
        {"urn:fxsuite:saturation", "satThreshold"}, {"urn:fxsuite:saturation", "satDrive"},
        {"urn:fxsuite:saturation", "outVolume"},
    };
    const Stereo in = sine220(sweepFrames);
    for (const SweptControl& control : controls) {
        SCOPED_TRACE(std::string(control.uri) + " " + control.symbol);
        const PortRange range = rangeOf(world, control.uri, control.symbol);
        // A new instance for each control, so that nothing left by one sweep reaches the next.
        Lv2Instance instance(world, control.uri, rate);
        ASSERT_TRUE(instance.made());
        Stereo out{std::vector<float>(sweepFrames), std::vector<float>(sweepFrames)};
        instance.activate();
        // `sweepFrames` is a multiple of `block`, so the last run ends exactly at the end of the
        // buffers.
        for (uint32_t first = 0, b = 0; first < sweepFrames; first += block, ++b) {
            ASSERT_TRUE(instance.set(control.symbol, sweptValue(range, b)));
            instance.run(in, out, first, block);
        }
        const double index = zipperIndex(out.left, out.right, block);
        // Printed before the check, so the figure can be read for passing controls too.
        std::printf("zipper index %-24s %-14s %.2f\n", control.uri, control.symbol, index);
        EXPECT_LE(index, smoothZipperIndex);
    }
}

}  // namespace
