// Many instances of each bundle in one process, as a DAW makes them: each
// must sound exactly as it does alone, whatever the others do, at its own
// rate, on its own thread, and from silence after every activate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "lv2host.h"

namespace {

const Lv2World& bundles()
{
    static const Lv2World world(FX_LV2_PATH);
    return world;
}

struct Voice {
    const char* uri;
    Lv2Settings settings;
    uint32_t seed;                // of its input
    const char* meter = nullptr;  // a meter output to follow
};

// Four voices per bundle; each has memory or a phase where its effect has any.
const Voice voices[][4] = {
    {{"urn:fxsuite:delay", {{"delayTime", 120}, {"feedback", 60}, {"eqType", 1}, {"eqFreq", 3000}}, 1},
     {"urn:fxsuite:delay", {{"delayTime", 37}, {"feedback", 90}, {"gateThreshold", -30}, {"gateRelease", 50}}, 2},
     {"urn:fxsuite:delay", {}, 3},
     {"urn:fxsuite:delay", {{"delayTime", 0}, {"eqType", 2}, {"eqFreq", 500}, {"gateThreshold", -20}}, 4}},
    {{"urn:fxsuite:saturation", {{"meterPoint", 2}, {"satThreshold", -30}, {"satDrive", 100}}, 5, "meterLeft"},
     {"urn:fxsuite:saturation", {{"satType", 2}}, 6, "meterRight"},
     {"urn:fxsuite:saturation", {}, 7, "meterLeft"},
     {"urn:fxsuite:saturation", {{"outVolume", 6}, {"enabled", 0}}, 8, "meterRight"}},
    {{"urn:fxsuite:tremolo", {{"modFunction", 1}, {"modMode", 1}, {"modSpeed", 7.5}}, 9},
     {"urn:fxsuite:tremolo", {{"modFunction", 2}, {"modDepth", 100}}, 10},
     {"urn:fxsuite:tremolo", {}, 11},
     {"urn:fxsuite:tremolo", {{"modSpeed", 0.3f}}, 12}},
    {{"urn:fxsuite:ringmod", {{"ringFreq", 880}, {"ringDepth", 60}, {"lfoSpeed", 0.5}, {"lfoDepth", 30}}, 13},
     {"urn:fxsuite:ringmod", {}, 14},
     {"urn:fxsuite:ringmod", {{"ringFreq", 5000}, {"ringDepth", 100}}, 15},
     {"urn:fxsuite:ringmod", {{"ringFreq", 20}}, 16}},
};

// Samples that differ in any bit over the first `frames` frames.
size_t differing(const Stereo& a, const Stereo& b, uint32_t frames)
{
    if (a.frames() < frames || b.frames() < frames)
        return SIZE_MAX;
    size_t count = 0;
    for (uint32_t i = 0; i < frames; ++i)
        count += (std::memcmp(&a.left[i], &b.left[i], 4) != 0) + (std::memcmp(&a.right[i], &b.right[i], 4) != 0);
    return count;
}

std::unique_ptr<Lv2Instance> started(const Voice& v, double rate)
{
    auto instance = std::make_unique<Lv2Instance>(bundles(), v.uri, rate);
    if (!instance->made())
        return nullptr;
    for (const auto& [symbol, value] : v.settings)
        if (!instance->set(symbol, value))
            return nullptr;
    instance->activate();
    return instance;
}

constexpr uint32_t frames = 30000;
constexpr uint32_t block = 256;
constexpr uint32_t blocks = (frames + block - 1) / block;
uint32_t blockFrames(uint32_t b) { return frames - b * block < block ? frames - b * block : block; }

// Four voices interleaved block by block, the second freed halfway while
// the others play on: each sounds, and meters, as it does alone.
TEST(Lv2Instances, InterleavedInstancesEachSoundAsTheyDoAlone)
{
    for (const auto& bundle : voices) {
        SCOPED_TRACE(bundle[0].uri);
        Stereo in[4], alone[4], out[4];
        std::vector<float> aloneMeters[4], meters[4];
        std::unique_ptr<Lv2Instance> instance[4];
        for (int v = 0; v < 4; ++v) {
            in[v] = testSignal(frames, bundle[v].seed);
            alone[v] = renderAlone(bundles(), bundle[v].uri, 44100, bundle[v].settings, in[v], block, bundle[v].meter,
                                   &aloneMeters[v]);
            out[v] = Stereo{std::vector<float>(frames), std::vector<float>(frames)};
            instance[v] = started(bundle[v], 44100);
            ASSERT_TRUE(instance[v]);
        }
        const uint32_t freedAt = blocks / 2;
        for (uint32_t b = 0; b < blocks; ++b) {
            if (b == freedAt)
                instance[1].reset();
            for (int v = 0; v < 4; ++v) {
                if (!instance[v])
                    continue;
                instance[v]->run(in[v], out[v], b * block, blockFrames(b));
                if (bundle[v].meter)
                    meters[v].push_back(instance[v]->value(bundle[v].meter));
            }
        }
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE("voice " + std::to_string(v));
            const uint32_t heard = v == 1 ? freedAt * block : frames;
            EXPECT_EQ(differing(out[v], alone[v], heard), 0u) << "of " << 2 * heard;
            aloneMeters[v].resize(meters[v].size());
            EXPECT_EQ(meters[v], aloneMeters[v]);
        }
        EXPECT_NE(differing(alone[0], in[0], frames), 0u) << "the first voice changed nothing";
    }
}

// An impulse through a 250 ms delay at 44.1 and 48 kHz in one process: each
// echo lands at a quarter of its own rate, before and after the other goes.
TEST(Lv2Instances, EveryInstanceKeepsItsOwnRate)
{
    const Voice quarter{"urn:fxsuite:delay", {{"delayTime", 250}, {"feedback", 0}}, 0};
    const double rates[] = {44100, 48000};
    constexpr uint32_t length = 30000;
    Stereo impulse{std::vector<float>(length), std::vector<float>(length)};
    impulse.left[0] = impulse.right[0] = 0.5f;
    std::unique_ptr<Lv2Instance> instance[2] = {started(quarter, rates[0]), started(quarter, rates[1])};
    ASSERT_TRUE(instance[0] && instance[1]);
    Stereo out[2];
    for (int i = 0; i < 2; ++i)
        out[i] = Stereo{std::vector<float>(length), std::vector<float>(length)};
    for (uint32_t first = 0; first < length; first += 1000) {
        if (first == 10000)
            instance[1].reset();  // before either echo
        for (int i = 0; i < 2; ++i)
            if (instance[i])
                instance[i]->run(impulse, out[i], first, 1000);
    }
    const auto firstEcho = [&](const Stereo& s) {
        for (uint32_t f = 1; f < length; ++f)
            if (s.left[f] != 0)
                return f;
        return 0u;
    };
    EXPECT_EQ(firstEcho(out[0]), 11025u);
    // The 48 kHz instance, alone for its first 10000 frames, heard no echo of the other.
    EXPECT_EQ(firstEcho(out[1]), 0u);
    const Stereo at48k = renderAlone(bundles(), quarter.uri, rates[1], quarter.settings, impulse, 1000);
    EXPECT_EQ(firstEcho(at48k), 12000u);
}

// activate after deactivate is a fresh start: lines, filter and gate
// history, meters and position from silence.
TEST(Lv2Instances, ActivateAfterDeactivateSoundsAsANewInstance)
{
    for (const Voice* v : {&voices[0][0], &voices[0][1], &voices[1][0]}) {
        SCOPED_TRACE(std::string(v->uri) + " voice " + std::to_string(v->seed));
        const Stereo in = testSignal(frames, v->seed);
        std::vector<float> freshMeters;
        const Stereo fresh = renderAlone(bundles(), v->uri, 44100, v->settings, in, block, v->meter, &freshMeters);
        std::unique_ptr<Lv2Instance> instance = started(*v, 44100);
        ASSERT_TRUE(instance);
        for (int pass = 0; pass < 2; ++pass) {
            Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
            std::vector<float> meters;
            for (uint32_t b = 0; b < blocks; ++b) {
                instance->run(in, out, b * block, blockFrames(b));
                if (v->meter)
                    meters.push_back(instance->value(v->meter));
            }
            EXPECT_EQ(differing(out, fresh, frames), 0u) << "pass " << pass;
            EXPECT_EQ(meters, freshMeters) << "pass " << pass;
            instance->deactivate();
            instance->activate();
        }
    }
}

// No limit at the plug-in library's 44 slots: 256 delays of 1 to 256 ms at
// 8 kHz, all made before any runs, each echoes at its own time.
TEST(Lv2Instances, TwoHundredFiftySixDelaysEachEchoAtTheirOwnTime)
{
    constexpr int count = 256;
    constexpr uint32_t length = 2200;
    Stereo impulse{std::vector<float>(length), std::vector<float>(length)};
    impulse.left[0] = impulse.right[0] = 0.5f;
    std::vector<std::unique_ptr<Lv2Instance>> delays;
    for (int i = 0; i < count; ++i) {
        delays.push_back(started({"urn:fxsuite:delay", {{"delayTime", float(i + 1)}, {"feedback", 0}}, 0}, 8000));
        ASSERT_TRUE(delays.back()) << "instance " << i;
    }
    std::vector<Stereo> out(count, Stereo{std::vector<float>(length), std::vector<float>(length)});
    for (uint32_t first = 0; first < length; first += 100)
        for (int i = 0; i < count; ++i)
            delays[i]->run(impulse, out[i], first, length - first < 100 ? length - first : 100);
    for (int i = 0; i < count; ++i) {
        // The delay's own rule: the time in single precision times the rate.
        const auto echo = static_cast<uint32_t>(8000.0 * static_cast<float>((i + 1) * 0.001));
        uint32_t first = 0;
        for (uint32_t f = 1; f < length && !first; ++f)
            first = out[i].left[f] != 0 ? f : 0;
        EXPECT_EQ(first, echo) << "instance " << i;
    }
}

// Eight instances, two of each bundle, on eight threads at once give what
// each gives alone on one.
TEST(Lv2Instances, EightThreadsAtOnceSoundAsOne)
{
    constexpr uint32_t length = 96000, small = 64;
    const Voice* chosen[8] = {&voices[0][0], &voices[0][1], &voices[1][0], &voices[1][1],
                              &voices[2][0], &voices[2][1], &voices[3][0], &voices[3][2]};
    Stereo in[8], alone[8], out[8];
    std::unique_ptr<Lv2Instance> instance[8];
    for (int t = 0; t < 8; ++t) {
        in[t] = testSignal(length, chosen[t]->seed);
        alone[t] = renderAlone(bundles(), chosen[t]->uri, 48000, chosen[t]->settings, in[t], small);
        out[t] = Stereo{std::vector<float>(length), std::vector<float>(length)};
        instance[t] = started(*chosen[t], 48000);
        ASSERT_TRUE(instance[t]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t first = 0; first < length; first += small)
                instance[t]->run(in[t], out[t], first, small);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(differing(out[t], alone[t], length), 0u) << chosen[t]->uri << " voice " << chosen[t]->seed;
}

}  // namespace
