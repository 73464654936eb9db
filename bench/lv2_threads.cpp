// Eight LV2 instances of one bundle running 64-frame cycles at 48 kHz, as
// a host with a parallel graph runs them: all on one thread one after
// another, then each on a thread of its own at once (SCHED_FIFO where the
// system allows it). Instances share nothing, so eight threads should give
// nearly eight (or as many cores) times the frames of one. The eight do the
// same work, each on its own input, so that no thread waits for a slower one.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "lv2host.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t rate = 48000, cycleFrames = 64, cycles = 40000;
constexpr int instanceCount = 8;

struct Voice {
    const char* uri;
    Lv2Settings settings;
};
const Voice voices[] = {
    {"urn:fxsuite:delay", {{"eqType", 1}, {"gateThreshold", -40}}},
    {"urn:fxsuite:saturation", {{"satThreshold", -30}, {"satDrive", 100}}},
    {"urn:fxsuite:tremolo", {{"modFunction", 1}, {"modMode", 1}}},
    {"urn:fxsuite:ringmod", {{"lfoDepth", 30}}},
};

bool realTime(int priority)
{
    sched_param p{};
    p.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

// One cache line at least each, so that threads never share one.
struct alignas(64) Lane {
    std::unique_ptr<Lv2Instance> instance;
    Stereo in, out;
    double worstRun = 0;  // seconds
};

// `count` cycles of the lane's instance; the worst run kept.
void runCycles(Lane& lane, uint32_t first, uint32_t count)
{
    double worst = lane.worstRun;
    for (uint32_t c = first; c < first + count; ++c) {
        const uint32_t at = c * cycleFrames % (lane.in.frames() - cycleFrames);
        const auto start = Clock::now();
        lane.instance->run(lane.in, lane.out, at, cycleFrames);
        worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
    }
    lane.worstRun = worst;
}

struct Result {
    double perCycle;  // seconds of wall time for one cycle of all eight
    double worstRun;
};

Result oneThread(std::vector<Lane>& lanes)
{
    const auto start = Clock::now();
    for (uint32_t c = 0; c < cycles; ++c)
        for (Lane& lane : lanes)
            runCycles(lane, c, 1);
    Result r{std::chrono::duration<double>(Clock::now() - start).count() / cycles, 0};
    for (const Lane& lane : lanes)
        r.worstRun = std::max(r.worstRun, lane.worstRun);
    return r;
}

Result ownThreads(std::vector<Lane>& lanes, bool* fifo)
{
    std::vector<std::thread> threads;
    std::vector<char> fifoGranted(lanes.size());
    const auto start = Clock::now();
    for (size_t t = 0; t < lanes.size(); ++t)
        threads.emplace_back([&, t] {
            fifoGranted[t] = realTime(10);
            runCycles(lanes[t], 0, cycles);
        });
    for (auto& thread : threads)
        thread.join();
    Result r{std::chrono::duration<double>(Clock::now() - start).count() / cycles, 0};
    *fifo = true;
    for (size_t t = 0; t < lanes.size(); ++t) {
        r.worstRun = std::max(r.worstRun, lanes[t].worstRun);
        *fifo = *fifo && fifoGranted[t];
    }
    return r;
}

std::vector<Lane> lanesFor(const Lv2World& world, const Voice& voice)
{
    std::vector<Lane> lanes(instanceCount);
    for (int i = 0; i < instanceCount; ++i) {
        Lane& lane = lanes[i];
        lane.instance = std::make_unique<Lv2Instance>(world, voice.uri, rate);
        if (!lane.instance->made())
            return {};
        for (const auto& [symbol, value] : voice.settings)
            lane.instance->set(symbol, value);
        lane.instance->activate();
        lane.in = testSignal(rate, 30 + i);
        lane.out = Stereo{std::vector<float>(rate), std::vector<float>(rate)};
    }
    return lanes;
}

}  // namespace

int main()
{
    const Lv2World world(FX_LV2_PATH);
    const bool fifoOne = realTime(10);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double expected = 0.8 * std::min<unsigned>(instanceCount, cores);
    std::printf("LV2: %d instances of a bundle, %u frames a cycle at %u Hz (a period of %.0f us), %u cycles;\n"
                "throughput of %d threads against 1, at least 0.8 x min(%d threads, %u cores) = %.1f\n",
                instanceCount, cycleFrames, rate, 1e6 * cycleFrames / rate, cycles, instanceCount, instanceCount,
                cores, expected);
    std::printf("%-24s %28s %28s %10s\n", "", fifoOne ? "1 thread (SCHED_FIFO)" : "1 thread", "8 threads", "");
    std::printf("%-24s %14s %13s %14s %13s %10s\n", "bundle", "us a cycle", "worst run", "us a cycle", "worst run",
                "throughput");
    bool allFifo = true;
    for (const Voice& voice : voices) {
        std::vector<Lane> single = lanesFor(world, voice), parallel = lanesFor(world, voice);
        if (single.empty() || parallel.empty()) {
            std::fprintf(stderr, "lv2_threads: %s in %s cannot be instantiated\n", voice.uri, FX_LV2_PATH);
            return 1;
        }
        // The best of three rounds of each, against a machine's other work;
        // the worst run of all of them. Each round stays well under the
        // second after which the kernel throttles a real-time thread that
        // never sleeps.
        Result one{1e9, 0}, all{1e9, 0};
        bool fifo = true;
        for (int round = 0; round < 3; ++round) {
            const Result a = oneThread(single);
            bool granted = false;
            const Result b = ownThreads(parallel, &granted);
            fifo = fifo && granted;
            one = {std::min(one.perCycle, a.perCycle), std::max(one.worstRun, a.worstRun)};
            all = {std::min(all.perCycle, b.perCycle), std::max(all.worstRun, b.worstRun)};
        }
        allFifo = allFifo && fifo;
        const double speedUp = one.perCycle / all.perCycle;
        std::printf("%-24s %14.2f %10.1f us %14.2f %10.1f us %9.2fx%s\n", voice.uri, 1e6 * one.perCycle,
                    1e6 * one.worstRun, 1e6 * all.perCycle, 1e6 * all.worstRun, speedUp,
                    speedUp >= expected ? "" : "  (below)");
    }
    if (!allFifo)
        std::printf("(the threads ran without SCHED_FIFO: the system refused it)\n");
    return 0;
}
