// The tremolo/autopan routine for each shape and width against a loop that
// evaluates only the shape function once per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "ratio_main.h"
#include "tremolo_instance.h"
#include "tremolo_sound.h"

namespace {
// Even, since shapeOnly steps by two, and shared by both loops, so a ratio of times per iteration
// is also one of times per frame.
constexpr uint32_t frames = 4096;
constexpr uint32_t rate = 44100;

template <class Sample>
void routine(benchmark::State& state)
{
    // range(0) is the shape and range(1) the mode, in the order ArgsProduct lists them.
    const TremoloSettings settings{737, 650, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    std::vector<Sample> buffer(2 * frames);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<Sample>((i * 37) % 2000 - 1000);
    TremoloInstance instance;
    uint32_t position = 0;
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2)
            tremoloProcessWith(instance, buffer.data(), frames, position, rate, settings);
        else
            tremoloProcessWith(instance, buffer.data(), frames, position, rate, settings);
        position += frames;
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] = fxbench::nsPerFrame(state, frames);
}

// The shape alone, two frames a call as the routine takes it.
template <SuiteDouble2 (*shape)(SuiteDouble2)>
void shapeOnly(benchmark::State& state)
{
    // About 0.00105 radians a frame, so a cycle takes 44100 / 7.37, some 5984 frames. That is
    // longer than one buffer: the position has to run on between iterations for the loop to cover
    // whole cycles.
    const double B = 2 * suitePi * 7.37 / rate;
    uint32_t position = 0;
    for (auto _ : state) {
        SuiteDouble2 sum = {0, 0};
        for (uint32_t i = 0; i < frames; i += 2) {
            const SuiteDouble2 n = {static_cast<double>(position + i), static_cast<double>(position + i + 1)};
            sum += shape(B * n);
        }
        // Without a use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(sum);
        position += frames;
    }
    state.counters["ns/frame"] = fxbench::nsPerFrame(state, frames);
}
}  // namespace

// Arguments: shape (0 sine, 1 triangle, 2 square), mode (0 tremolo, 1 autopan).
BENCHMARK(routine<int16_t>)->Name("tremolo/16bit")->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(routine<int32_t>)->Name("tremolo/32bit")->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(shapeOnly<sineShape>)->Name("tremolo/sine_only");
BENCHMARK(shapeOnly<triangleShape>)->Name("tremolo/triangle_only");
BENCHMARK(shapeOnly<squareShape>)->Name("tremolo/square_only");

int main(int argc, char** argv)
{
    // Indexed by the shape argument, so the order has to follow the codes 0, 1 and 2.
    const char* shapes[] = {"sine", "triangle", "square"};
    fxbench::RatioPairs pairs;
    // Rebuilds the names the library makes from Name and the arguments, shape before mode:
    // tremolo/32bit/2/1 is paired with tremolo/square_only. That makes 2 x 3 x 2 = 12 pairs; the
    // mode does not change the baseline.
    for (const char* width : {"16bit", "32bit"})
        for (int shape = 0; shape < 3; ++shape)
            for (int mode = 0; mode < 2; ++mode)
                pairs.push_back({"tremolo/" + std::string(width) + "/" + std::to_string(shape) + "/" +
                                     std::to_string(mode),
                                 "tremolo/" + std::string(shapes[shape]) + "_only"});
    return fxbench::runWithRatios(argc, argv, pairs);
}
