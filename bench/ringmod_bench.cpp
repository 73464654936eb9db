// The ring modulator's buffer routine against the two sine calls per frame
// that it cannot avoid.
#include <benchmark/benchmark.h>

#include <vector>

#include "ratio_main.h"
#include "ringmod_instance.h"
#include "ringmod_sound.h"
#include "suitemath.h"

namespace {
constexpr uint32_t frames = 4096;
const RingmodSettings lfoOn{500, 250, 500, 300};

// Buffers of `bufferFrames`, one instance's constants kept between them.
template <class Sample, uint32_t bufferFrames = frames>
void routine(benchmark::State& state)
{
    std::vector<Sample> buffer(2 * bufferFrames);
    // The subtraction runs in size_t and wraps for remainders below 1000; the cast turns it back
    // into a negative sample, so i = 1 gives 37 - 1000 = -963.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<Sample>((i * 37) % 2000 - 1000);
    RingmodInstance prepared{};
    uint32_t position = 0;
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2)
            ringmodProcessWith(prepared, buffer.data(), bufferFrames, position, 44100, lfoOn);
        else
            ringmodProcessWith(prepared, buffer.data(), bufferFrames, position, 44100, lfoOn);
        position += bufferFrames;
        benchmark::ClobberMemory();
    }
    // Counts this run's own buffer length, so the 64-frame run can be compared per frame with
    // those of 4096.
    state.counters["ns/frame"] = fxbench::nsPerFrame(state, bufferFrames);
}

// Two frames a call, as the routine takes them.
void twoSines(benchmark::State& state)
{
    const double wC = 0.0712, wL = 0.000712, K = 30.0;
    uint32_t position = 0;
    for (auto _ : state) {
        SuiteDouble2 sum = {0, 0};
        for (uint32_t i = 0; i < frames; i += 2) {
            const SuiteDouble2 n = {static_cast<double>(position + i), static_cast<double>(position + i + 1)};
            // The outer sines need the result of the inner ones, so the two calls cannot be
            // merged; each serves two frames, which is why the loop needs an even frame count.
            sum += suiteSin(wC * n - K * suiteSin(wL * n));
        }
        benchmark::DoNotOptimize(sum);
        position += frames;
    }
    state.counters["ns/frame"] = fxbench::nsPerFrame(state, frames);
}
}  // namespace

BENCHMARK(routine<int16_t>)->Name("ringmod/16bit");
BENCHMARK(routine<int32_t>)->Name("ringmod/32bit");
BENCHMARK(routine<int16_t, 64>)->Name("ringmod/16bit_64_frames");
BENCHMARK(twoSines)->Name("ringmod/two_sines_only");

int main(int argc, char** argv)
{
    // The names must match the registered ones exactly: a pair with a name that was not run, say
    // under a benchmark filter, prints nothing. Both sides do 4096 frames an iteration, so the
    // ratio of iteration times is also the ratio per frame.
    return fxbench::runWithRatios(argc, argv, {{"ringmod/16bit", "ringmod/two_sines_only"},
                                               {"ringmod/32bit", "ringmod/two_sines_only"}});
}
