// The LV2 bundles in hosts written by others against the DLLs: the same file
// rendered by lv2apply, lv2file or ecasound through a bundle and by fxrack through
// the DLL under Wine at the same buffer size must be the same bit for bit;
// jalv on a JACK server runs each bundle with its controls and meters; and
// every parameter row must be a port with its range and default.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <signal.h>

#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "effectparams.h"
#include "floatwav.h"
#include "lv2effect.h"
#include "lv2host.h"
#include "paramsettings.h"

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


// Samples of two float files that differ in any bit; all of them when the
// files cannot be read or differ in length. Where the second is a DLL's
// render, its samples held at full scale (fxrack writes 24-bit audio) stand
// for any at or beyond it: the bundles keep a float chain's headroom.
size_t differingSamples(const std::string& one, const std::string& other)
{
    FloatWav a, b;
    if (!readFloatWav(one, &a) || !readFloatWav(other, &b) || a.samples.size() != b.samples.size())
        return SIZE_MAX;
    constexpr float top = 8388607 / 8388608.0f;
    size_t differing = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const float x = a.samples[i], held = b.samples[i];
        const bool beyond = (held == top && x >= top) || (held == -1.0f && x <= -1.0f);
        differing += std::memcmp(&x, &held, 4) != 0 && !beyond;
    }
    return differing;
}

// The test signal within full scale, where the DLLs' 24-bit buffers hold it
// as the bundles do.
Stereo withinFullScale(Stereo s)
{
    for (uint32_t i = 0; i < s.frames(); ++i) {
        s.left[i] *= 0.9f;
        s.right[i] *= 0.9f;
    }
    return s;
}

FloatWav floatWavOf(const Stereo& s)
{
    FloatWav wav;
    for (uint32_t i = 0; i < s.frames(); ++i) {
        wav.samples.push_back(s.left[i]);
        wav.samples.push_back(s.right[i]);
    }
    return wav;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Why the DLLs cannot be rendered beside `host`, or empty when they can.
std::string missingForDllRenders(const char* host)
{
    if (!haveCommand(host) || !haveCommand("wine") || access((win32Tree + "/fxrack/fxrack.exe").c_str(), F_OK) != 0 ||
        !getenv("DISPLAY"))
        return std::string("needs ") + host + ", Wine with a display, and the win32 tree's fxrack";
    return "";
}

// An empty folder of this test process's own.
std::string scratchFolder(const char* name)
{
    const std::string dir = testing::TempDir() + name + std::to_string(getpid());
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    return dir;
}

struct Setting {
    const char* uri;
    const char* library;
    std::vector<std::pair<const char*, const char*>> values;  // name, value in the window's units
};

TEST(Lv2, BundlesRenderBitForBitAsTheDlls)
{
    if (const std::string missing = missingForDllRenders("lv2apply"); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string fxrack = win32Tree + "/fxrack/fxrack.exe";
    const std::string dir = scratchFolder("fx-lv2-");
    const std::string input = dir + "/in.wav", beyondFullScale = dir + "/beyond.wav";
    ASSERT_TRUE(writeFloatWav(input, floatWavOf(withinFullScale(testSignal(30000, 0)))));
    ASSERT_TRUE(writeFloatWav(beyondFullScale, floatWavOf(testSignal(30000, 0))));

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
        // Typed decimals whose floats lie a hair below them: each stores what it shows.
        {"urn:fxsuite:tremolo", "LUMBARON", {{"modSpeed", "3.3"}, {"modDepth", "33.3"}}},
        {"urn:fxsuite:ringmod", "PELKO", {{"lfoSpeed", "7.7"}, {"lfoDepth", "12.7"}, {"ringDepth", "33.3"}}},
        {"urn:fxsuite:delay", "TALVEN", {{"delayTime", "30"}, {"feedback", "12.7"}, {"gateThreshold", "-35.9"}}},
        {"urn:fxsuite:saturation", "VIREL", {{"satThreshold", "-20.3"}, {"outVolume", "2.3"}}},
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
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2apply -i '" + beyondFullScale + "' -o '" + viaLv2 +
                      "' -c enabled 0 " + b.uri),
                  0);
        EXPECT_EQ(differingSamples(viaLv2, beyondFullScale), 0u);
    }
    run("rm -rf '" + dir + "'");
}

// lv2file, which runs its plug-in in blocks of its own size: each bundle as
// its DLL at that buffer size.
TEST(Lv2, LvfileRendersEachBundleAsItsDllAtItsBlockSize)
{
    if (const std::string missing = missingForDllRenders("lv2file"); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string fxrack = win32Tree + "/fxrack/fxrack.exe";
    const std::string dir = scratchFolder("fx-lv2file-");
    const std::string input = dir + "/in.wav";
    ASSERT_TRUE(writeFloatWav(input, floatWavOf(withinFullScale(testSignal(30000, 5)))));
    const Setting settings[] = {
        {"urn:fxsuite:ringmod", "PELKO", {{"ringFreq", "880"}, {"lfoSpeed", "0.5"}, {"lfoDepth", "30"}}},
        {"urn:fxsuite:tremolo", "LUMBARON", {{"modFunction", "2"}, {"modMode", "1"}}},
        {"urn:fxsuite:delay", "TALVEN", {{"delayTime", "120"}, {"feedback", "60"}, {"gateThreshold", "-30"}}},
        {"urn:fxsuite:saturation", "VIREL", {{"satThreshold", "-30"}, {"satType", "2"}}},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.uri);
        std::string controls, sets, output;
        for (const auto& [name, value] : s.values) {
            controls += std::string(" -p ") + name + ":" + value;
            sets += std::string(" --set ") + name + "=" + value;
        }
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2file -b 512 --ignore-clipping -i '" + input + "' -o '" + dir +
                          "/lv2.wav'" + controls + " " + s.uri,
                      &output),
                  0)
            << output;
        ASSERT_EQ(run("wine '" + fxrack + "' render '" + win32Tree + "/plugins/" + s.library + ".dll' '" + input + "' '" +
                          dir + "/dll.wav' --buffer 512" + sets,
                      &output),
                  0)
            << output;
        EXPECT_EQ(differingSamples(dir + "/lv2.wav", dir + "/dll.wav"), 0u);
    }
    run("rm -rf '" + dir + "'");
}

// Two instances of each bundle in two chains of one ecasound process, each
// with its own input and settings, each equal to its own fxrack render at
// the same buffer size: they neither hear nor meter each other.
TEST(Lv2, TwoInstancesInTwoEcasoundChainsEachRenderAsItsDll)
{
    if (const std::string missing = missingForDllRenders("ecasound"); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string fxrack = win32Tree + "/fxrack/fxrack.exe";
    const std::string dir = scratchFolder("fx-lv2-eca-");
    const Lv2World world(lv2Path);
    struct Chain {
        std::vector<std::pair<const char*, float>> values;  // by symbol, in the window's units
    };
    const struct {
        const char* uri;
        const char* library;
        Chain chains[2];
    } pairs[] = {
        {"urn:fxsuite:delay", "TALVEN",
         {{{{"delayTime", 120}, {"feedback", 60}, {"eqType", 1}, {"eqFreq", 3000}}},
          {{{"delayTime", 37}, {"feedback", 90}, {"gateThreshold", -30}, {"gateRelease", 50}}}}},
        {"urn:fxsuite:saturation", "VIREL",
         {{{{"meterPoint", 2}, {"satThreshold", -30}, {"satDrive", 100}}}, {{{"satType", 2}, {"outVolume", -3}}}}},
        {"urn:fxsuite:ringmod", "PELKO",
         {{{{"ringFreq", 880}, {"ringDepth", 60}, {"lfoSpeed", 0.5}, {"lfoDepth", 30}}},
          {{{"ringFreq", 200}, {"ringDepth", 100}}}}},
        {"urn:fxsuite:tremolo", "LUMBARON",
         {{{{"modSpeed", 4.5}, {"modDepth", 80}, {"modFunction", 1}}}, {{{"modMode", 1}, {"modSpeed", 2}}}}},
    };
    constexpr uint32_t frames = 40000;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.uri);
        std::string command = "LV2_PATH='" + lv2Path + "' ecasound -q -f:f32_le,2,44100 -b:256";
        std::string outputs[2];
        for (int c = 0; c < 2; ++c) {
            const std::string in = dir + "/in" + std::to_string(c) + ".wav";
            ASSERT_TRUE(writeFloatWav(in, floatWavOf(withinFullScale(testSignal(frames, 20 + c)))));
            // ecasound takes every control input in port order.
            std::string values, sets;
            for (const auto& [symbol, byDefault] : lv2ControlInputs(world, pair.uri)) {
                float value = byDefault;
                for (const auto& [name, set] : pair.chains[c].values)
                    if (symbol == name) {
                        value = set;
                        sets += " --set " + symbol + "=" + number(set);
                    }
                values += "," + number(value);
            }
            outputs[c] = dir + "/eca" + std::to_string(c) + ".wav";
            command += " -a:" + std::to_string(c + 1) + " -i:'" + in + "' -elv2:" + pair.uri + values + " -o:'" +
                       outputs[c] + "'";
            std::string output;
            ASSERT_EQ(run("wine '" + fxrack + "' render '" + win32Tree + "/plugins/" + pair.library + ".dll' '" + in +
                              "' '" + dir + "/dll" + std::to_string(c) + ".wav' --buffer 256" + sets,
                          &output),
                      0)
                << output;
        }
        std::string output;
        ASSERT_EQ(run(command, &output), 0) << command << "\n" << output;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(differingSamples(outputs[c], dir + "/dll" + std::to_string(c) + ".wav"), 0u) << "chain " << c;
    }
    run("rm -rf '" + dir + "'");
}

// The RMS level in dB of the left channel over `frames` frames from `first`.
double levelOf(const std::vector<float>& left, size_t first, size_t frames)
{
    double sum = 0;
    for (size_t i = first; i < first + frames && i < left.size(); ++i)
        sum += double(left[i]) * left[i];
    return 10 * std::log10(sum / frames + 1e-30);
}

// A JACK server of the test's own on the dummy backend, stopped by PID.
class JackServer {
public:
    explicit JackServer(const std::string& dir) : name_("fx-lv2-" + std::to_string(getpid()))
    {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string pidFile = dir + "/jackd.pid";
        std::system(("jackd --no-realtime -n '" + name_ + "' -d dummy -r 48000 -p 256 </dev/null >'" + dir +
                     "/jackd.log' 2>&1 & echo $! >'" + pidFile + "'")
                        .c_str());
        std::ifstream(pidFile) >> pid_;
        for (int tries = 0; tries < 50 && !running(); ++tries)
            usleep(100000);
    }
    ~JackServer()
    {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
        for (int tries = 0; tries < 50 && pid_ > 0 && kill(pid_, 0) == 0; ++tries)
            usleep(100000);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // Every client is given a limit: a server stalled on a loaded machine
    // fails the test with what it logged instead of holding it to ctest's.
    bool running() const
    {
        return pid_ > 0 && kill(pid_, 0) == 0 && std::system("timeout 10 jack_lsp >/dev/null 2>&1") == 0;
    }
    // Waits until every port named is there.
    bool hasPorts(const std::vector<std::string>& ports) const
    {
        for (int tries = 0; tries < 100; ++tries) {
            std::string list;
            run("timeout 10 jack_lsp", &list);
            bool all = true;
            for (const std::string& p : ports)
                all = all && list.find(p + "\n") != std::string::npos;
            if (all)
                return true;
            usleep(100000);
        }
        return false;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// Each bundle in jalv on a JACK server of its own, fed a 997 Hz tone at
// -9 dB by ecasound, which records what comes out: the controls set by
// symbol give the level our own host gives (where the stream starts in
// JACK is not fixed, so levels are compared, not samples), and the meters
// jalv reports are those our host reads.
TEST(Lv2, EveryBundleRunsInJalvOnJackWithItsControlsAndMeters)
{
    for (const char* tool : {"jackd", "jack_lsp", "jalv", "ecasound"})
        if (!haveCommand(tool))
            GTEST_SKIP() << "needs " << tool << " (./fx setup installs jackd2, jalv and ecasound)";
    const std::string dir = scratchFolder("fx-lv2-jack-");
    JackServer jack(dir);
    if (!jack.running()) {
        std::string log;
        run("tail -n 3 '" + dir + "/jackd.log'", &log);
        run("rm -rf '" + dir + "'");
        GTEST_SKIP() << "the JACK dummy server did not start: " << log;
    }
    const struct {
        const char* uri;
        Lv2Settings settings;
        const char* meter;
    } cases[] = {
        {"urn:fxsuite:ringmod", {{"ringFreq", 300}, {"ringDepth", 100}}, nullptr},
        {"urn:fxsuite:tremolo", {{"modDepth", 100}, {"modSpeed", 8}}, nullptr},
        {"urn:fxsuite:delay", {{"dryLevel", -100}, {"wetLevel", -6}, {"feedback", 0}, {"delayTime", 100}}, nullptr},
        {"urn:fxsuite:saturation", {{"meterPoint", 2}, {"satThreshold", -30}, {"satDrive", 100}}, "meterLeft"},
    };
    constexpr int count = sizeof cases / sizeof cases[0];
    // Each jalv reads its commands from a pipe of ours, closed to end it.
    FILE* commands[count] = {};
    std::vector<std::string> ports;
    std::string play = "LV2_PATH='" + lv2Path + "' timeout 30 ecasound -q -b:256 -f:f32_le,2,48000";
    for (int i = 0; i < count; ++i) {
        const std::string client = "fxjalv" + std::to_string(i);
        std::string controls;
        for (const auto& [symbol, value] : cases[i].settings)
            controls += std::string(" -c ") + symbol + "=" + number(value);
        const std::string jalv = "LV2_PATH='" + lv2Path + "' exec timeout 60 jalv -x -n " + client + controls + " " +
                                 cases[i].uri + " >'" + dir + "/" + client + ".log' 2>&1";
        commands[i] = popen(jalv.c_str(), "w");
        ASSERT_TRUE(commands[i]);
        ports.push_back(client + ":out_r");
        play += " -a:play" + std::to_string(i) + " -i:tone,sine,997,0 -ea:50 -o:jack," + client + " -a:rec" +
                std::to_string(i) + " -i:jack," + client + " -o:'" + dir + "/" + client + ".wav'";
    }
    ASSERT_TRUE(jack.hasPorts(ports)) << "jalv did not make its ports";
    // ecasound plays and records for 3 s; the meters are asked for after 2 s.
    std::string ecasound;
    std::thread recording([&] { run(play + " -t:3", &ecasound); });
    usleep(2000000);
    for (FILE* c : commands) {
        std::fputs("monitors\n", c);
        std::fflush(c);
    }
    recording.join();
    for (FILE*& c : commands) {
        pclose(c);  // jalv ends at the end of its commands
        c = nullptr;
    }

    const Lv2World world(lv2Path);
    Stereo tone{std::vector<float>(96000), std::vector<float>(96000)};
    for (uint32_t f = 0; f < tone.frames(); ++f)
        tone.left[f] = tone.right[f] = static_cast<float>(0.5 * std::sin(2 * M_PI * 997 * f / 48000.0));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].uri);
        const std::string client = "fxjalv" + std::to_string(i);
        FloatWav recorded;
        ASSERT_TRUE(readFloatWav(dir + "/" + client + ".wav", &recorded)) << ecasound;
        std::vector<float> left;
        for (size_t s = 0; s < recorded.samples.size(); s += 2)
            left.push_back(recorded.samples[s]);
        ASSERT_GE(left.size(), 96000u) << ecasound;
        std::vector<float> meters;
        const Stereo ours = renderAlone(world, cases[i].uri, 48000, cases[i].settings, tone, 256, cases[i].meter, &meters);
        // A second from 1.5 s on: the tone, and the delay's echo of it, have long begun.
        EXPECT_NEAR(levelOf(left, 72000, 24000), levelOf(ours.left, 72000, 24000), 0.5);
        EXPECT_GT(std::fabs(levelOf(ours.left, 72000, 24000) - levelOf(tone.left, 72000, 24000)), 1.0)
            << "the settings change the level";
        if (cases[i].meter) {
            std::string log;
            run("cat '" + dir + "/" + client + ".log'", &log);
            const size_t at = log.find(std::string(cases[i].meter) + " = ");
            ASSERT_NE(at, std::string::npos) << log;
            EXPECT_NEAR(std::strtod(log.c_str() + at + std::strlen(cases[i].meter) + 3, nullptr), meters.back(), 1.0)
                << log;
        }
    }
    run("rm -rf '" + dir + "'");
}

// Every row of the table is a control port with its symbol, label, range
// and default in its field's units, logarithmic where the row is, its
// choices labelled as the window shows them; the bypass is the port
// `enabled`, which hosts link their own bypass to, the last control input.
// The plug-in names its maintainer and version, its stereo groups, and its
// presets in words.
TEST(Lv2, EveryParameterIsAPortWithItsRangeAndDefault)
{
    if (!haveCommand("lv2info"))
        GTEST_SKIP() << "needs lv2info";
    const Lv2World world(lv2Path);
    for (const Bundle& b : bundles) {
        std::string info;
        ASSERT_EQ(run("LV2_PATH='" + lv2Path + "' lv2info " + b.uri, &info), 0) << info;
        EXPECT_NE(info.find("lv2core#hardRTCapable"), std::string::npos);
        EXPECT_NE(info.find("Author:            fxsuite\n"), std::string::npos) << info;
        EXPECT_EQ(lv2ControlInputs(world, b.uri).back().first, "enabled");
        for (const char* port : {"in_l", "in_r", "out_l", "out_r"}) {
            const size_t at = info.find(std::string("Symbol:      ") + port + "\n");
            ASSERT_NE(at, std::string::npos);
            const std::string group = std::string("Group:       ") + b.uri + (port[0] == 'i' ? "#in" : "#out") +
                                      "\n\t\tDesignation: http://lv2plug.in/ns/ext/port-groups#" +
                                      (port[std::strlen(port) - 1] == 'l' ? "left" : "right");
            EXPECT_EQ(info.compare(info.find("Group:", at), group.size(), group), 0) << port;
        }
        for (int p = 0; b.table->presets && p < b.table->presets->count; ++p) {
            const std::string words = presetLabel(b.table->presets->rows[p]);
            EXPECT_NE(info.find("         " + words + "\n", info.find("Presets:")), std::string::npos) << words;
        }
        const LilvPlugin* plugin = world.plugin(b.uri);
        ASSERT_TRUE(plugin);
        for (const auto& [property, expected] : {std::pair{LV2_CORE__minorVersion, FXSUITE_VERSION_MINOR},
                                                 std::pair{LV2_CORE__microVersion, FXSUITE_VERSION_MICRO}}) {
            LilvNode* predicate = lilv_new_uri(world.world(), property);
            LilvNodes* values = lilv_plugin_get_value(plugin, predicate);
            ASSERT_TRUE(values && lilv_nodes_size(values) == 1) << property;
            EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(values)), expected) << property;
            lilv_nodes_free(values);
            lilv_node_free(predicate);
        }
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
            EXPECT_EQ(port.find("port-props#logarithmic") != std::string::npos, row.logarithmic) << port;
            // Scale points come before the symbol in lv2info's listing of a port.
            const size_t portStart = info.rfind("\tPort ", at);
            const std::string head = info.substr(portStart, at - portStart);
            for (int c = 0; c < row.choiceCount; ++c) {
                char shown[32];
                fieldText(row.number, row.choices[c].stored, shown, sizeof shown);
                const std::string label = row.choices[c].label ? row.choices[c].label : shown;
                EXPECT_NE(head.find(" = \"" + label + "\"\n"), std::string::npos) << head;
            }
        }
    }
}

// A host's transport frame moves the plug-in's timeline: a run told it is
// at frame F sounds as a run that reached F by processing. A position the
// host resends where its transport should be anyway (every cycle, stopped
// or rolling) moves nothing: the sound goes on as if told once.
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

    static constexpr uint32_t frames = 512, blocks = 12, skipped = 100000;
    std::vector<float> in(frames * blocks), silence(skipped, 0.0f), sink(skipped);
    for (uint32_t i = 0; i < in.size(); ++i)
        in[i] = i % 2 ? 0.5f : -0.25f;
    float controls[5] = {880, 60, 1, 0.5, 30};  // by row: ringFreq, ringDepth, enabled, lfoSpeed, lfoDepth
    // A sequence holding one position (frame, and speed where `speed` >= 0), or none.
    alignas(8) uint8_t buffer[256];
    auto told = [&](int64_t frame, float speed) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (frame >= 0) {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, map.map(nullptr, LV2_TIME__Position));
            lv2_atom_forge_key(&forge, map.map(nullptr, LV2_TIME__frame));
            lv2_atom_forge_long(&forge, frame);
            if (speed >= 0) {
                lv2_atom_forge_key(&forge, map.map(nullptr, LV2_TIME__speed));
                lv2_atom_forge_float(&forge, speed);
            }
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        return buffer;
    };
    // The left output of `blocks` runs, each told what `position(block)`
    // gives (a frame below 0 tells nothing), after `before` frames of silence.
    auto rendered = [&](uint32_t before, auto position) {
        LV2_Handle h = d->instantiate(d, 44100, "", features);
        EXPECT_TRUE(h);
        std::vector<float> out(in.size()), outRight(frames);
        for (int r = 0; r < 5; ++r)
            d->connect_port(h, lv2ParamPort(ringmodParamTable, r), &controls[r]);
        d->activate(h);
        if (before > 0) {
            d->connect_port(h, 0, silence.data());
            d->connect_port(h, 1, silence.data());
            d->connect_port(h, 2, sink.data());
            d->connect_port(h, 3, sink.data());
            d->connect_port(h, 4, nullptr);
            d->run(h, before);
        }
        for (uint32_t b = 0; b < blocks; ++b) {
            const auto [frame, speed] = position(b);
            d->connect_port(h, 0, in.data() + b * frames);
            d->connect_port(h, 1, in.data() + b * frames);
            d->connect_port(h, 2, out.data() + b * frames);
            d->connect_port(h, 3, outRight.data());
            d->connect_port(h, 4, told(frame, speed));
            d->run(h, frames);
        }
        d->deactivate(h);
        d->cleanup(h);
        return out;
    };
    using Told = std::pair<int64_t, float>;
    const std::vector<float> reached = rendered(skipped, [](uint32_t) { return Told{-1, -1}; });
    EXPECT_NE(reached, in) << "the ring modulator changed nothing";
    const struct {
        const char* what;
        std::function<Told(uint32_t)> position;
    } cases[] = {
        {"told once", [](uint32_t b) { return b == 0 ? Told{skipped, -1} : Told{-1, -1}; }},
        {"told every cycle, rolling", [](uint32_t b) { return Told{skipped + b * frames, 1}; }},
        {"told every cycle, without a speed", [](uint32_t b) { return Told{skipped + b * frames, -1}; }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rendered(0, c.position), reached) << c.what;
    // Stopped at F and told so every cycle: the sound runs on from F as told once.
    const std::vector<float> stoppedOnce = rendered(0, [](uint32_t b) { return b == 0 ? Told{skipped, 0} : Told{-1, -1}; });
    EXPECT_EQ(rendered(0, [](uint32_t) { return Told{skipped, 0}; }), stoppedOnce);
    EXPECT_EQ(stoppedOnce, reached);
    dlclose(module);
}

}  // namespace
