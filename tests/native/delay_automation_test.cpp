// The delay where settings move within a stream: a held setting renders as
// the DLLs' routine does, and a changed delay time crossfades to the new read
// point, which finds the line's past as it stands.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "delay_params.h"
#include "engine_sweep.h"

namespace {

constexpr uint32_t rate = 44100;

// An engine instance run in 64-frame buffers from `start`, the settings of
// `record` taken at each; `change` may edit the record before buffer b.
struct EngineRun {
    bool continuous;
    uint32_t start = 0;
    void* instance = effectEngine.create(rate);
    ~EngineRun() { effectEngine.destroy(instance); }

    template <class Sample, class Change>
    std::vector<Sample> render(std::vector<Sample> samples, uint8_t* record, Change change)
    {
        constexpr uint32_t block = 64;
        const uint32_t frames = static_cast<uint32_t>(samples.size() / 2);
        for (uint32_t b = 0; b * block < frames; ++b) {
            change(b * block);
            const uint32_t count = frames - b * block < block ? frames - b * block : block;
            effectEngine.process(instance, record,
                                 {samples.data() + 2 * b * block, count, sizeof(Sample), start + b * block},
                                 {.sampleRate = rate,
                                  .fullScale = sizeof(Sample) == 2 ? 32768.0 : 8388608.0,
                                  .continuousSettings = continuous});
        }
        return samples;
    }
};

// Bursts with quiet gaps, loud enough to open the gate and quiet enough to close it.
template <class Sample>
std::vector<Sample> bursts(uint32_t frames, int32_t loud)
{
    std::vector<Sample> s(2 * frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t level = (i / 9000) % 2 ? loud : loud / 200;
        s[2 * i] = static_cast<Sample>(level * (int64_t{i * 7919 % 2001} - 1000) / 1000);
        s[2 * i + 1] = static_cast<Sample>(level * (int64_t{i * 104729 % 2001} - 1000) / 1000);
    }
    return s;
}

TEST(DelayUnderAutomation, AHeldSettingRendersAsTheExactRoutine)
{
    struct Case {
        int delayTime, feedback, eqType, gateThreshold;
    } cases[] = {
        {500, 250, 0, 0}, {2500, 900, 0, 0}, {1, 600, 1, 0}, {120, 700, 2, 700}, {0, 250, 1, 700},
    };
    for (const Case& c : cases)
        for (const uint32_t start : {0u, 12345u}) {
            uint8_t record[maxRecordSize] = {};
            recordSetDefaults(delayParamTable, record);
            recordStore(record, delayTimeParam, c.delayTime);
            recordStore(record, feedbackParam, c.feedback);
            recordStore(record, eqTypeParam, c.eqType);
            recordStore(record, gateThresholdParam, c.gateThreshold);
            const auto noChange = [](uint32_t) {};
            // Past a whole line, so that its last entries come round.
            const auto in32 = bursts<int32_t>(3 * rate, 4000000);
            EngineRun exact{false, start}, moving{true, start};
            EXPECT_EQ(moving.render(in32, record, noChange), exact.render(in32, record, noChange))
                << c.delayTime << " ms from " << start;
            const auto in16 = bursts<int16_t>(rate / 2, 16000);
            EngineRun exact16{false, start}, moving16{true, start};
            EXPECT_EQ(moving16.render(in16, record, noChange), exact16.render(in16, record, noChange))
                << c.delayTime << " ms from " << start << ", 16-bit";
        }
}

// An impulse at frame 0 with a 100 ms delay; the time changes before the
// echo is due, once or twice within a fade. The line keeps its past, so the
// impulse comes out at the time the read arrives at, and the feedback's
// repeat at twice it; the read points left are heard no more.
TEST(DelayUnderAutomation, AChangedDelayTimeReadsTheLinesPastAtTheNewTime)
{
    struct Case {
        std::vector<std::pair<uint32_t, int>> changes;  // at frame, to ms
        uint32_t echo;                                   // frames
        std::vector<uint32_t> silent;
    } cases[] = {
        {{{1024, 40}}, 1763, {4410}},  // 40 ms through single precision
        {{{1024, 150}}, 6615, {4410}},
        {{{1024, 2500}}, 110250, {4410}},
        // The second change comes during the first fade and is taken when it ends.
        {{{1024, 50}, {1088, 68}}, 2998, {2205, 4410}},
    };
    for (const Case& c : cases) {
        uint8_t record[maxRecordSize] = {};
        recordSetDefaults(delayParamTable, record);
        recordStore(record, delayTimeParam, 100);
        recordStore(record, wetLevelParam, 100);
        recordStore(record, feedbackParam, 500);
        uint32_t frames = 2 * c.echo;
        for (const uint32_t frame : c.silent)
            frames = frame > frames ? frame : frames;
        std::vector<int32_t> in(2 * (frames + 64));
        in[0] = in[1] = 1000000;
        EngineRun run{true};
        const auto out = run.render(in, record, [&](uint32_t frame) {
            for (const auto& [at, ms] : c.changes)
                if (frame == at)
                    recordStore(record, delayTimeParam, ms);
        });
        SCOPED_TRACE(c.echo);
        EXPECT_EQ(out[2 * c.echo], 1000000);
        EXPECT_EQ(out[2 * (2 * c.echo)], 500000);
        for (const uint32_t frame : c.silent)
            EXPECT_EQ(out[2 * frame], 0) << frame;
    }
}

// The path taken runs as the exact routine runs it throughout, the path
// left on its own filter history and the line it leaves: once the fade
// between them is over the output is the exact routine's again.
TEST(DelayUnderAutomation, ASwitchToNoDelayOrFromItRendersAsTheExactRoutineOnceItsFadeIsOver)
{
    constexpr uint32_t at = 20032, fadeEnd = at + 176;
    for (const int from : {0, 30}) {
        const int to = 30 - from;
        uint8_t record[maxRecordSize] = {};
        recordSetDefaults(delayParamTable, record);
        recordStore(record, delayTimeParam, from);
        recordStore(record, eqTypeParam, 1);
        recordStore(record, eqFreqParam, 500);
        recordStore(record, feedbackParam, 700);
        recordStore(record, gateThresholdParam, 750);
        const auto in = bursts<int32_t>(2 * at, 4000000);
        std::vector<int32_t> outs[2];
        for (const bool continuous : {false, true}) {
            recordStore(record, delayTimeParam, from);
            EngineRun run{continuous};
            outs[continuous] = run.render(in, record, [&](uint32_t frame) {
                if (frame == at)
                    recordStore(record, delayTimeParam, to);
            });
        }
        const auto frames = [&](int which, uint32_t first, uint32_t end) {
            return std::vector<int32_t>(outs[which].begin() + 2 * first, outs[which].begin() + 2 * end);
        };
        EXPECT_EQ(frames(1, 0, at), frames(0, 0, at)) << from << " ms held";
        EXPECT_NE(frames(1, at, fadeEnd), frames(0, at, fadeEnd)) << from << " to " << to << " ms: no fade";
        EXPECT_EQ(frames(1, fadeEnd, 2 * at), frames(0, fadeEnd, 2 * at)) << from << " to " << to << " ms";
    }
}

// Swept across the whole range, and to no delay and back, where the dry
// path comes and goes: block 0 and the blocks near both ends are at 0 ms.
TEST(DelayUnderAutomation, ADelayTimeSweptLateInASessionIsAsSmoothAsAtItsStart)
{
    for (const int to : {2500, 20})
        for (const uint32_t start : sessionStarts) {
            const double index = engineSweepIndex(delayParamTable, delayTimeParam, 0, to, start);
            std::printf("delayTime swept 0 to %d ms from frame %u: zipper index %.2f\n", to, start, index);
            EXPECT_LE(index, smoothZipperIndex) << to << " from " << start;
        }
}

}  // namespace
