// The delay off its exact path writes what its exact path writes: the same
// buffers in the same order through a state of each path's own, the
// samples compared buffer by buffer and the lines, filter histories and
// gates (doubles that later buffers read) compared at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <vector>

#include "delay_sound.h"
#include "delay_state.h"
#include "fastpath_identity.h"

namespace {

struct Setting {
    const char* name;
    // delayTime, feedback, eqFreq, eqType, gateThreshold, gateAttack, gateRelease, dryLevel, wetLevel
    DelaySettings settings;
    uint32_t rate;
};

const Setting settings[] = {
    {"lowpass_gate_40", {500, 250, 3000, 1, 600, 10, 200, 100, 94}, 44100},
    {"highpass_gate_70", {123, 800, 200, 2, 300, 1, 1, 100, 100}, 48000},
    {"gate_only", {0, 250, 5000, 1, 800, 5, 300, 100, 94}, 44100},
    {"gate_no_filter", {40, 1250, 1000, 0, 550, 500, 5000, 100, 112}, 8000},
    {"gate_long_ramps_96k", {2500, 600, 20000, 1, 700, 500, 5000, 90, 100}, 96000},
};

// What one path's delay keeps.
struct DelayState {
    std::vector<double> left, right;
    DelayLinePair lines{};
    EqHistory history{};
    GateState gate = gateClosedLongAgo;
    DelayConstants constants{};

    explicit DelayState(uint32_t rate)
        : left(delayLineLengthFor(rate)), right(delayLineLengthFor(rate))
    {
        lines = DelayLinePair{{left.data(), right.data()}, static_cast<uint32_t>(left.size()), 0, rate};
    }
};

// CTest lists the settings by name.
void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

struct DelayFastPath : ::testing::TestWithParam<Setting> {};

template <class Sample>
void compareStates(const Setting& s, uint64_t seed, const char* width)
{
    std::map<KernelPath, DelayState> states;
    for (KernelPath p : {KernelPath::exact, KernelPath::sse2, KernelPath::avx2})
        states.emplace(p, DelayState(s.rate));
    DelayState* current = nullptr;
    const double fullScale = sizeof(Sample) == 2 ? 32768.0 : 8388608.0;
    fastpath::compareWithExact<Sample>(
        std::string(s.name) + " " + width, seed, fastpath::samplesWanted(1000000) / 2,
        [&](Sample* samples, uint32_t frames, uint32_t position) {
            DelayState& d = *current;
            if constexpr (sizeof(Sample) == 2)
                delayProcess16(samples, frames, position, s.rate, fullScale, s.settings, d.lines, d.history, d.gate,
                               &d.constants);
            else
                delayProcess32(samples, frames, position, s.rate, fullScale, s.settings, d.lines, d.history, d.gate,
                               &d.constants);
        },
        [&](KernelPath path) { current = &states.at(path); });
    const DelayState& exact = states.at(KernelPath::exact);
    for (KernelPath p : fastpath::fastPaths()) {
        const DelayState& fast = states.at(p);
        EXPECT_EQ(std::memcmp(fast.left.data(), exact.left.data(), exact.left.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(fast.right.data(), exact.right.data(), exact.right.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&fast.history, &exact.history, sizeof exact.history), 0);
        EXPECT_EQ(fast.gate.attacking, exact.gate.attacking);
        EXPECT_EQ(std::memcmp(&fast.gate.count, &exact.gate.count, sizeof(double)), 0);
    }
}

TEST_P(DelayFastPath, WritesWhatTheExactPathWrites)
{
    compareStates<int16_t>(GetParam(), 31, "16-bit");
    compareStates<int32_t>(GetParam(), 32, "32-bit");
}

INSTANTIATE_TEST_SUITE_P(Settings, DelayFastPath, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
