// Renders that the native build and the plug-ins under Wine must produce
// bit for bit: one table of cases, one test signal and one digest, used by
// a native test (which writes the digests it gets) and by a Wine test
// (which renders the same cases through the DLLs and compares).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace identity {

struct Setting {
    const char* name;  // a row of the effect's parameter table
    int stored;        // in the stored unit
};

struct Case {
    const char* library;
    const char* label;
    Setting settings[6];  // up to the first null name
    uint32_t bufferFrames;
    uint32_t start;        // host position of the first frame
    uint32_t rate = 44100;  // frames per second
};

// Each case runs with 16-bit buffers and with 32-bit buffers of 24-bit audio.
inline const Case cases[] = {
    {"PELKO", "defaults", {}, 4096, 0},
    {"PELKO", "swept", {{"ringFreq", 880}, {"ringDepth", 600}, {"lfoSpeed", 50}, {"lfoDepth", 300}}, 4096, 0},
    {"PELKO", "extremes", {{"ringFreq", 5000}, {"ringDepth", 1000}, {"lfoSpeed", 5000}, {"lfoDepth", 1000}}, 512, 0},
    {"PELKO", "late", {{"ringFreq", 2500}, {"ringDepth", 750}, {"lfoSpeed", 1}, {"lfoDepth", 1000}}, 64, 4294000000u},
    {"PELKO", "swept_wrap", {{"ringFreq", 880}, {"ringDepth", 600}, {"lfoSpeed", 50}, {"lfoDepth", 300}}, 777,
     4294900000u},
    {"LUMBARON", "defaults", {}, 4096, 0},
    {"LUMBARON", "triangle", {{"modFunction", 1}, {"modDepth", 900}}, 4096, 0},
    {"LUMBARON", "square", {{"modFunction", 2}, {"modDepth", 1000}, {"modSpeed", 2000}}, 333, 0},
    {"LUMBARON", "autopan", {{"modMode", 1}, {"modSpeed", 37}, {"modDepth", 800}}, 4096, 3999999999u},
    {"LUMBARON", "square_wrap", {{"modFunction", 2}, {"modMode", 1}, {"modSpeed", 733}}, 1000, 4294900000u},
    // Depths whose 1 + A has no exact reciprocal: the plateaus' gains are the
    // quotient's, never the reciprocal's product. Short buffers across the wrap.
    {"LUMBARON", "square_87_short_wrap", {{"modFunction", 2}, {"modDepth", 870}, {"modSpeed", 1999}}, 64,
     4294900000u},
    {"LUMBARON", "square_autopan_87_short_wrap", {{"modFunction", 2}, {"modMode", 1}, {"modDepth", 870},
                                                  {"modSpeed", 733}}, 64, 4294967000u},
    {"LUMBARON", "square_30_single_wrap", {{"modFunction", 2}, {"modDepth", 300}, {"modSpeed", 500}}, 1,
     4294930000u, 48000},
    {"LUMBARON", "square_autopan_30_single_wrap", {{"modFunction", 2}, {"modMode", 1}, {"modDepth", 300},
                                                   {"modSpeed", 2000}}, 1, 4294960000u},
    {"VIREL", "defaults", {}, 4096, 0},
    {"VIREL", "tube", {{"satType", 2}, {"satDrive", 800}, {"satThreshold", -300}, {"outVolume", 60}}, 4096, 0},
    {"VIREL", "loud", {{"satThreshold", 0}, {"satDrive", 100}, {"outVolume", 100}}, 64, 0},
    {"VIREL", "hard", {{"satThreshold", -400}, {"satDrive", 1000}, {"meterPoint", 2}}, 4096, 0},
    // Driven hard in buffers of an odd length across the wrap: frames left
    // over after the lanes, and meter blocks split within buffers.
    {"VIREL", "driven_odd_wrap", {{"satThreshold", -400}, {"satDrive", 100}}, 777, 4294900000u},
    // A stored drive below 0 bends like its magnitude.
    {"VIREL", "negative_drive", {{"satThreshold", -300}, {"satDrive", -500}, {"meterPoint", 2}}, 333, 0},
    {"TALVEN", "defaults", {}, 4096, 0},
    {"TALVEN", "lowpass", {{"eqType", 1}, {"eqFreq", 3000}, {"feedback", 800}}, 4096, 0},
    {"TALVEN", "highpass_gate", {{"eqType", 2}, {"eqFreq", 200}, {"gateThreshold", 700}}, 4096, 0},
    {"TALVEN", "gate_only", {{"delayTime", 0}, {"gateThreshold", 800}, {"gateAttack", 5}, {"gateRelease", 300},
                             {"eqType", 1}, {"eqFreq", 5000}}, 1000, 0},
    {"TALVEN", "runaway", {{"feedback", 1250}, {"wetLevel", 112}, {"delayTime", 40}}, 4096, 0},
    {"TALVEN", "fast_gate", {{"delayTime", 123}, {"gateThreshold", 550}, {"gateAttack", 1}, {"gateRelease", 1}}, 64,
     4294900000u},
    {"TALVEN", "lowpass_gate_8k", {{"eqType", 1}, {"eqFreq", 3000}, {"gateThreshold", 700}, {"feedback", 900}}, 1,
     4294960000u, 8000},
    {"TALVEN", "highpass_0dB_96k", {{"eqType", 2}, {"eqFreq", 20000}, {"gateThreshold", 1000}, {"gateAttack", 500},
                                    {"gateRelease", 1}}, 4095, 0, 96000},
    {"TALVEN", "gate_edges", {{"gateThreshold", 1}, {"gateAttack", 1}, {"gateRelease", 5000}, {"feedback", 1250},
                              {"delayTime", 2500}}, 7, 4294967000u},
    {"TALVEN", "gate_filter_long", {{"delayTime", 0}, {"eqType", 1}, {"eqFreq", 20000}, {"gateThreshold", 400},
                                    {"gateRelease", 20}}, 10000, 0},
};

inline constexpr uint32_t frames = 3 * 44100;

// Stereo music-like test material: a swept tone and noise in bursts, loud
// enough to bend, gate and clip, quiet enough between bursts to close a gate.
template <class Sample>
std::vector<Sample> signal()
{
    const double fullScale = sizeof(Sample) == 2 ? 32767.0 : 8388607.0;
    std::vector<Sample> s(2 * size_t{frames});
    uint32_t noise = 12345;
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        phase += 0.002 + 0.1 * i / frames;  // plain arithmetic only: the same on every build
        const double t = phase - 6.0 * static_cast<int64_t>(phase / 6.0);
        const double tone = t < 3.0 ? t / 3.0 - 0.5 : 1.5 - t / 3.0;  // a triangle in [-0.5, 0.5]
        const bool loud = (i / 9000) % 3 != 2;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<int32_t>(noise) / 2147483648.0) * (loud ? 0.6 : 0.0005);
            const double v = (loud ? 1.1 * tone : 0.0003 * tone) + n;
            const double held = v > 1 ? 1 : (v < -1 ? -1 : v);
            s[2 * i + c] = static_cast<Sample>(held * fullScale);
        }
    }
    return s;
}

// FNV-1a over the samples' bytes.
template <class Sample>
uint64_t digest(const std::vector<Sample>& samples)
{
    uint64_t h = 1469598103934665603u;
    for (Sample v : samples)
        for (size_t b = 0; b < sizeof v; ++b) {
            h ^= (static_cast<uint64_t>(static_cast<uint32_t>(v)) >> (8 * b)) & 0xff;
            h *= 1099511628211u;
        }
    return h;
}

// A digest file's line for one case and width.
inline std::string line(const Case& c, int bits, uint64_t value)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %s %d %016llx", c.library, c.label, bits,
                  static_cast<unsigned long long>(value));
    return text;
}

}  // namespace identity
