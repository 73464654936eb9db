// The LV2 bundles against the DLLs: the same file rendered by lv2apply
// through a bundle and by fxrack through the DLL under Wine must be the same
// bit for bit, and every parameter row must be a port with its range and
// default. lv2apply runs its plug-in one frame at a time, so fxrack renders
// in one-frame buffers too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "effectparams.h"
#include "floatwav.h"

extern const ParamTable ringmodParamTable;
extern const ParamTable tremoloParamTable;
extern const ParamTable delayParamTable;
extern const ParamTable saturationParamTable;

namespace {

const std::string lv2Path = FX_LV2_PATH;
const std::string win32Tree = FX_WIN32_TREE;

struct Bundle {
    const char* uri;
    const char* library;
    const ParamTable* table;
};
const Bundle bundles[] = {
    {"urn:fxsuite:ringmod", "PELKO", &ringmodParamTable},
    {"urn:fxsuite:tremolo", "LUMBARON", &tremoloParamTable},
    {"urn:fxsuite:delay", "TALVEN", &delayParamTable},
    {"urn:fxsuite:saturation", "VIREL", &saturationParamTable},
};

int run(const std::string& command, std::string* output = nullptr)
{
    // One log per test process: ctest runs the tests of this file side by side.
    const std::string log = testing::TempDir() + "fx-lv2-command-" + std::to_string(getpid()) + ".log";
    const int status = std::system((command + " </dev/null >'" + log + "' 2>&1").c_str());
    if (output) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    std::remove(log.c_str());
    return status;
}

bool haveCommand(const char* name) { return run(std::string("command -v ") + name) == 0; }

// Noise and tones at many levels, some samples beyond full scale.
FloatWav testMaterial(uint32_t frames)
{
    FloatWav wav;
    uint32_t noise = 2463534242u;
    for (uint32_t i = 0; i < frames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double envelope = (i / 4000) % 3 == 0 ? 1.1 : ((i / 4000) % 3 == 1 ? 0.3 : 0.002);
        const double white = static_cast<int32_t>(noise) / 2147483648.0;
        wav.samples.push_back(static_cast<float>(envelope * (0.6 * std::sin(i * 0.031) + 0.4 * white)));
        wav.samples.push_back(static_cast<float>(envelope * (0.5 * std::sin(i * 0.0173) - 0.3 * white)));
    }
    return wav;
}

// Samples of two float files that differ in any bit; all of them when the
// files cannot be read or differ in length.
size_t differingSamples(const std::string& one, const std::string& other)
{
    FloatWav a, b;
    if (!readFloatWav(one, &a) || !readFloatWav(other, &b) || a.samples.size() != b.samples.size())
        return SIZE_MAX;
    size_t differing = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        differing += std::memcmp(&a.samples[i], &b.samples[i], 4) != 0;
    return differing;
}

struct Setting {
    const char* uri;
    const char* library;
    std::vector<std::pair<const char*, const char*>> values;  // name, value in the window's units
};

TEST(Lv2, BundlesRenderBitForBitAsTheDlls)
{
    const std::string fxrack = win32Tree + "/fxrack/fxrack.exe";
    if (!haveCommand("lv2apply") || !haveCommand("wine") || access(fxrack.c_str(), F_OK) != 0 || !getenv("DISPLAY"))
        GTEST_SKIP() << "needs lv2apply, Wine with a display, and the win32 tree's fxrack";
    const std::string dir = testing::TempDir() + "fx-lv2-" + std::to_string(getpid());
    ASSERT_EQ(run("mkdir -p '" + dir + "'"), 0);
    const std::string input = dir + "/in.wav";
    ASSERT_TRUE(writeFloatWav(input, testMaterial(30000)));

    const Setting settings[] = {
        {"urn:fxsuite:ringmod", "PELKO", {}},
        {"urn:fxsuite:ringmod", "PELKO", {{"ringFreq", "880"}, {"ringDepth", "60"}, {"lfoSpeed", "0.5"}, {"lfoDepth", "30"}}},
        {"urn:fxsuite:tremolo", "LUMBARON", {}},
        {"urn:fxsuite:tremolo", "LUMBARON", {{"modFunction", "1"}, {"modMode", "1"}, {"modSpeed", "7.5"}}},
        {"urn:fxsuite:tremolo", "LUMBARON", {{"modFunction", "2"}, {"modDepth", "100"}}},
        {"urn:fxsuite:delay", "TALVEN", {}},
        {"urn:fxsuite:delay", "TALVEN", {{"delayTime", "120"}, {"feedback", "60"}, {"eqType", "1"}, {"eqFreq", "3000"}}},
        {"urn:fxsuite:delay", "TALVEN", {{"gateThreshold", "-30"}, {"gateRelease", "50"}, {"wetLevel", "-3"}}},
        {"urn:fxsuite:saturation", "VIREL", {}},
        {"urn:fxsuite:saturation", "VIREL", {{"satThreshold", "-30"}, {"satDrive", "100"}, {"satType", "2"}}},
        {"urn:fxsuite:saturation", "VIREL", {{"outVolume", "6"}, {"meterPoint", "2"}}},
    };
    int index = 0;
    for (const Setting& s : settings) {
        std::string controls, sets, label = s.library;
        for (const auto& [name, value] : s.values) {
            controls += std::string(" -c ") + name + " " + value;
            sets += std::string(" --set ") + name + "=" + value;
            label += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(label);
        const std::string viaLv2 = dir + "/lv2-" + std::to_string(index) + ".wav";
        const std::string viaDll = dir + "/dll-" + std::to_string(index) + ".wav";
        ++index;
        std::string output;
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2apply -i '" + input + "' -o '" + viaLv2 + "'" + controls + " " + s.uri,
                      &output),
                  0)
            << output;
        ASSERT_EQ(run("wine '" + fxrack + "' render '" + win32Tree + "/plugins/" + s.library + ".dll' '" + input + "' '" +
                          viaDll + "' --buffer 1" + sets,
                      &output),
                  0)
            << output;
        EXPECT_EQ(differingSamples(viaLv2, viaDll), 0u);
    }
    // Disabled, the output is the input as it stands, beyond full scale too.
    for (const Bundle& b : bundles) {
        SCOPED_TRACE(b.uri);
        const std::string viaLv2 = dir + "/disabled.wav";
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2apply -i '" + input + "' -o '" + viaLv2 + "' -c enabled 0 " + b.uri),
                  0);
        EXPECT_EQ(differingSamples(viaLv2, input), 0u);
    }
    run("rm -rf '" + dir + "'");
}

// Every row of the table is a control port with its symbol, label, range
// and default in its field's units; the bypass is the port `enabled`, which
// hosts link their own bypass to.
TEST(Lv2, EveryParameterIsAPortWithItsRangeAndDefault)
{
    if (!haveCommand("lv2info"))
        GTEST_SKIP() << "needs lv2info";
    for (const Bundle& b : bundles) {
        std::string info;
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2info " + b.uri, &info), 0) << info;
        EXPECT_NE(info.find("lv2core#hardRTCapable"), std::string::npos);
        for (int r = 0; r < b.table->rowCount; ++r) {
            const ParamRow& row = b.table->rows[r];
            SCOPED_TRACE(std::string(b.uri) + " " + row.name);
            const bool enabled = std::strcmp(row.name, "bypass") == 0;
            const size_t at = info.find(std::string("Symbol:      ") + (enabled ? "enabled" : row.name) + "\n");
            ASSERT_NE(at, std::string::npos);
            const std::string port = info.substr(at, info.find("\tPort ", at) - at);
            auto number = [&](const char* key) {
                const size_t k = port.find(key);
                return k == std::string::npos ? NAN : std::strtod(port.c_str() + k + std::strlen(key), nullptr);
            };
            if (enabled) {
                EXPECT_NE(port.find("Name:        Enabled\n"), std::string::npos) << port;
                EXPECT_NE(port.find("lv2core#enabled"), std::string::npos) << port;
                EXPECT_NE(port.find("lv2core#toggled"), std::string::npos) << port;
                EXPECT_EQ(number("Default:"), 1);
                continue;
            }
            EXPECT_NE(port.find(std::string("Name:        ") + row.label + "\n"), std::string::npos) << port;
            // The port's values, typed into the row's field, store its bounds and default.
            EXPECT_EQ(fieldValueFromNumber(row.number, number("Minimum:")), row.number.minimum);
            EXPECT_EQ(fieldValueFromNumber(row.number, number("Maximum:")), row.number.maximum);
            EXPECT_EQ(fieldValueFromNumber(row.number, number("Default:")), row.defaultValue);
            if (row.choiceCount >= 2) {
                EXPECT_NE(port.find("lv2core#enumeration"), std::string::npos);
            }
        }
    }
}

// A host's transport frame moves the plug-in's timeline: a run told it is
// at frame F sounds as a run that reached F by processing.
TEST(Lv2, TheHostsTransportFrameIsThePosition)
{
    const std::string so = lv2Path + "/fxsuite-ringmod.lv2/fxsuite-ringmod.so";
    void* module = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2_descriptor"));
    ASSERT_TRUE(entry);
    const LV2_Descriptor* d = entry(0);
    ASSERT_TRUE(d);

    static std::vector<std::string> uris;
    LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                         for (size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri)
                                 return static_cast<LV2_URID>(i + 1);
                         uris.push_back(uri);
                         return static_cast<LV2_URID>(uris.size());
                     }};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};

    constexpr uint32_t frames = 512, skipped = 100000;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames), silence(skipped, 0.0f);
    for (uint32_t i = 0; i < frames; ++i) {
        inL[i] = 0.5f;
        inR[i] = -0.25f;
    }
    float controls[5] = {880, 60, 1, 0.5, 30};  // ringFreq, ringDepth, enabled, lfoSpeed, lfoDepth
    auto connect = [&](LV2_Handle h, float* l, float* r, float* ol, float* orr, const void* transport) {
        d->connect_port(h, 0, l);
        d->connect_port(h, 1, r);
        d->connect_port(h, 2, ol);
        d->connect_port(h, 3, orr);
        d->connect_port(h, 4, const_cast<void*>(transport));
        for (uint32_t p = 0; p < 5; ++p)
            d->connect_port(h, 5 + p, &controls[p]);
    };

    // Told: one run at frame `skipped`.
    alignas(8) uint8_t buffer[256];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, map.map(nullptr, LV2_TIME__Position));
    lv2_atom_forge_key(&forge, map.map(nullptr, LV2_TIME__frame));
    lv2_atom_forge_long(&forge, skipped);
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
    LV2_Handle told = d->instantiate(d, 44100, "", features);
    ASSERT_TRUE(told);
    connect(told, inL.data(), inR.data(), outL.data(), outR.data(), buffer);
    d->activate(told);
    d->run(told, frames);
    const std::vector<float> toldL = outL, toldR = outR;

    // Reached by processing: silence up to `skipped`, then the same run.
    LV2_Handle reached = d->instantiate(d, 44100, "", features);
    ASSERT_TRUE(reached);
    std::vector<float> sinkL(skipped), sinkR(skipped);
    connect(reached, silence.data(), silence.data(), sinkL.data(), sinkR.data(), nullptr);
    d->activate(reached);
    d->run(reached, skipped);
    connect(reached, inL.data(), inR.data(), outL.data(), outR.data(), nullptr);
    d->run(reached, frames);
    EXPECT_EQ(toldL, outL);
    EXPECT_EQ(toldR, outR);
    EXPECT_NE(toldL, inL) << "the ring modulator changed nothing";

    for (LV2_Handle h : {told, reached}) {
        d->deactivate(h);
        d->cleanup(h);
    }
    dlclose(module);
}

}  // namespace
