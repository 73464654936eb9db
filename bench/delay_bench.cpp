// The delay's buffer routine on each signal path, against a bare loop that
// reads, writes and mixes a delay line of the same length. Each pass copies
// a fresh input into the buffer, the bare loop too.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "delay_sound.h"
#include "ratio_main.h"
#include "samples.h"

namespace {
// Measures the time per frame of delayProcess16 and delayProcess32 under several settings, with a
// hand-written loop as the yardstick. main registers one benchmark for each pairing of a settings
// block and a sample width, then hands over to the shared runner, which is told to relate the two
// defaults runs to the bare loops. Each benchmark builds its input and delay lines before the
// timed loop and carries position and delay state on from pass to pass.
constexpr uint32_t rate = 44100;
constexpr uint32_t frames = 4096;
constexpr uint32_t lineLength = rate * 5 / 2;

// delayTime, feedback, eqFreq, eqType, gateThreshold, gateAttack, gateRelease, dryLevel, wetLevel
constexpr DelaySettings defaults{500, 250, 1000, 0, 0, 10, 200, 100, 94};
constexpr DelaySettings filterOn{500, 250, 1000, 1, 0, 10, 200, 100, 94};
constexpr DelaySettings gateOn{500, 250, 1000, 0, 700, 10, 200, 100, 94};  // trigger at -30 dB
constexpr DelaySettings filterNoDelay{0, 250, 1000, 2, 0, 10, 200, 100, 94};
constexpr DelaySettings filterAndGate{500, 250, 3000, 1, 700, 10, 200, 100, 94};  // as the peer comparison

template <class Sample>
std::vector<Sample> input(Sample amplitude, bool bursts)
{
    // Eleven pieces of 4096 stereo frames, a little over a second in all. The % 11 in both timed
    // loops relies on this count to stay inside the vector.
    std::vector<Sample> s(2 * frames * 11);
    for (size_t i = 0; i < s.size(); ++i) {
        const bool quiet = bursts && (i / 2 / 11025) % 2 == 1;  // a quarter second on, a quarter off
        // Below 1000 the subtraction wraps in size_t, and narrowing to Sample brings the sign
        // back: i = 0 gives -1000 * 20 = -20000, i = 1 gives 916 * 20 = 18320. The quiet factor is
        // an integer division, so 20 becomes 0 (silence) while 5000 becomes 5.
        s[i] = static_cast<Sample>(((i * 7919) % 2001 - 1000) * (quiet ? amplitude / 1000 : amplitude));
    }
    return s;
}

void perFrame(benchmark::State& state) { state.counters["ns/frame"] = fxbench::nsPerFrame(state, frames); }

template <class Sample>
void routine(benchmark::State& state, const DelaySettings& settings, bool bursts)
{
    const Sample amplitude = sizeof(Sample) == 2 ? 20 : 5000;
    const auto source = input<Sample>(amplitude, bursts);
    std::vector<Sample> buffer(2 * frames);
    std::vector<double> left(lineLength), right(lineLength);
    DelayLinePair lines{{left.data(), right.data()}, lineLength, 0, rate};
    EqHistory history{};
    GateState gate = gateClosedLongAgo;
    const double fullScale = fullScaleFor(sizeof(Sample));
    uint32_t position = 0;
    for (auto _ : state) {
        const size_t piece = (position / frames) % 11;
        std::memcpy(buffer.data(), source.data() + 2 * frames * piece, buffer.size() * sizeof(Sample));
        // The constants made every buffer, as a setting that moves on each one.
        const DelayConstants constants = delayConstantsFor({settings, rate, fullScale, lineLength});
        delayProcess(buffer.data(), frames, position, settings, constants, lines, history, gate);
        position += frames;
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// The least a stereo delay does: read both lines, write input plus feedback
// back, mix dry and wet into the buffer.
template <class Sample>
void bareLoop(benchmark::State& state)
{
    const auto source = input<Sample>(sizeof(Sample) == 2 ? 20 : 5000, false);
    std::vector<Sample> buffer(2 * frames);
    std::vector<double> left(lineLength), right(lineLength);
    const uint32_t Ld = rate / 2;
    const double fb = 0.25, gD = 1.0, gW = 0.501187;
    uint32_t position = 0;
    for (auto _ : state) {
        const size_t piece = (position / frames) % 11;
        std::memcpy(buffer.data(), source.data() + 2 * frames * piece, buffer.size() * sizeof(Sample));
        Sample* s = buffer.data();
        // Picks the line up where the last pass left it: the sixth pass starts at 20480 and wraps
        // to 0 after 1570 frames.
        uint32_t d = position % Ld;
        for (uint32_t i = 0; i < frames; ++i) {
            const double xL = s[2 * i], xR = s[2 * i + 1];
            // Read before the slot is overwritten, since it still holds what was stored Ld frames
            // ago.
            const double lL = left[d], lR = right[d];
            left[d] = xL + fb * lL;
            right[d] = xR + fb * lR;
            s[2 * i] = static_cast<Sample>(gD * xL + gW * lL);
            s[2 * i + 1] = static_cast<Sample>(gD * xR + gW * lR);
            if (++d == Ld)
                d = 0;
        }
        position += frames;
        benchmark::ClobberMemory();
    }
    perFrame(state);
}
}  // namespace

int main(int argc, char** argv)
{
    struct Path {
        const char* name;
        const DelaySettings* settings;
        bool bursts;
    } paths[] = {
        {"defaults", &defaults, false},       {"filter_on", &filterOn, false},
        {"gate_on_open", &gateOn, false},      {"gate_on_bursts", &gateOn, true},
        {"no_delay_filter", &filterNoDelay, false}, {"filter_and_gate", &filterAndGate, false},
    };
    for (const auto& p : paths) {
        // The lambda keeps its own copy of p, and the settings it points to live at file scope, so
        // both are valid when the benchmark runs later.
        benchmark::RegisterBenchmark((std::string("delay/16bit/") + p.name).c_str(),
                                     [p](benchmark::State& s) { routine<int16_t>(s, *p.settings, p.bursts); });
        benchmark::RegisterBenchmark((std::string("delay/32bit/") + p.name).c_str(),
                                     [p](benchmark::State& s) { routine<int32_t>(s, *p.settings, p.bursts); });
    }
    benchmark::RegisterBenchmark("delay/16bit/bare_line_loop", bareLoop<int16_t>);
    benchmark::RegisterBenchmark("delay/32bit/bare_line_loop", bareLoop<int32_t>);
    // These names must match the registered ones letter for letter, prefix included.
    return fxbench::runWithRatios(argc, argv, {{"delay/16bit/defaults", "delay/16bit/bare_line_loop"},
                                               {"delay/32bit/defaults", "delay/32bit/bare_line_loop"}});
}
