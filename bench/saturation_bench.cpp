// The saturation routine at its defaults, metering its input, on quiet
// material (below the threshold: no tanh) and on driven material (every
// sample beyond it: one tanh per sample), and the driven routine against a
// loop that makes only the two tanh calls per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "saturation_sound.h"
#include "suitemath.h"

namespace {
constexpr uint32_t frames = 4096;
const SaturationSettings defaults{-200, 500, 1, 1, 0, 0};  // tape, metering the input

template <class Sample>
constexpr double fullScaleOf = fullScaleFor(sizeof(Sample));

// Both half-waves from 0.12 to 0.99 of full scale: (x - T) * k spans about 0.1 to 4.5.
template <class Sample>
std::vector<Sample> driven()
{
    std::vector<Sample> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = (0.12 + 0.87 * static_cast<double>((i * 37) % 1000) / 1000) * fullScaleOf<Sample>;
        s[i] = static_cast<Sample>(i % 3 == 0 ? -v : v);
    }
    return s;
}

// Within +-0.09 of full scale, below the default threshold of 0.1.
template <class Sample>
std::vector<Sample> quiet()
{
    std::vector<Sample> s(2 * frames);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<Sample>((static_cast<double>((i * 37) % 2000) / 1000 - 1) * 0.09 * fullScaleOf<Sample>);
    return s;
}

void perFrame(benchmark::State& state)
{
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Sample>
void process(Sample* samples, uint32_t position, MeterRings* rings)
{
    // The curve made every buffer, as for a setting that moves on each one.
    const SaturationShape shape = saturationShapeFor(saturationKeyOf(defaults, fullScaleOf<Sample>));
    if constexpr (sizeof(Sample) == 2)
        saturationProcess16(samples, frames, position, defaults, shape, rings, nullptr);
    else
        saturationProcess32(samples, frames, position, defaults, shape, rings);
}

template <class Sample>
void quietMaterial(benchmark::State& state)
{
    auto buffer = quiet<Sample>();  // passes unchanged: no need to restore it
    auto rings = std::make_unique<MeterRings>();
    uint32_t position = 0;
    for (auto _ : state) {
        process(buffer.data(), position, rings.get());
        position += frames;
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

template <class Sample>
void drivenMaterial(benchmark::State& state)
{
    const auto source = driven<Sample>();
    auto buffer = source;
    auto rings = std::make_unique<MeterRings>();
    uint32_t position = 0;
    for (auto _ : state) {
        // Restored each time so that every pass bends the same material.
        std::memcpy(buffer.data(), source.data(), source.size() * sizeof(Sample));
        process(buffer.data(), position, rings.get());
        position += frames;
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// The floor: the two tanh calls of a driven frame, with the same arguments.
template <class Sample>
double twoTanhPass(const std::vector<Sample>& source)
{
    const double F = fullScaleOf<Sample>;
    const double T = 0.1 * F, k = 5.00001 / F;
    SuiteDouble2 sum = {0, 0};
    for (uint32_t i = 0; i < frames; ++i) {
        const SuiteDouble2 x = {std::fabs(static_cast<double>(source[2 * i])),
                                std::fabs(static_cast<double>(source[2 * i + 1]))};
        sum += suiteTanh((x - T) * k);  // one call for both, as the routine makes it
    }
    return sum[0] + sum[1];
}

template <class Sample>
void twoTanhOnly(benchmark::State& state)
{
    const auto source = driven<Sample>();
    for (auto _ : state)
        benchmark::DoNotOptimize(twoTanhPass(source));
    perFrame(state);
}

// The routine and the floor timed alternately, buffer by buffer, so that a
// busy machine slows both alike; reports the ratio of the two.
template <class Sample>
void drivenAgainstFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto source = driven<Sample>();
    auto buffer = source;
    auto rings = std::make_unique<MeterRings>();
    uint32_t position = 0;
    Clock::duration routineTime{}, floorTime{};
    for (auto _ : state) {
        std::memcpy(buffer.data(), source.data(), source.size() * sizeof(Sample));
        const auto t0 = Clock::now();
        process(buffer.data(), position, rings.get());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(twoTanhPass(source));
        const auto t2 = Clock::now();
        routineTime += t1 - t0;
        floorTime += t2 - t1;
        position += frames;
    }
    const double n = static_cast<double>(state.iterations()) * frames;
    state.counters["routine ns/frame"] = std::chrono::duration<double, std::nano>(routineTime).count() / n;
    state.counters["floor ns/frame"] = std::chrono::duration<double, std::nano>(floorTime).count() / n;
    state.counters["ratio"] = static_cast<double>(routineTime.count()) / static_cast<double>(floorTime.count());
}
}  // namespace

BENCHMARK(quietMaterial<int16_t>)->Name("saturation/quiet/16bit");
BENCHMARK(quietMaterial<int32_t>)->Name("saturation/quiet/32bit");
BENCHMARK(drivenMaterial<int16_t>)->Name("saturation/driven/16bit");
BENCHMARK(drivenMaterial<int32_t>)->Name("saturation/driven/32bit");
BENCHMARK(twoTanhOnly<int16_t>)->Name("saturation/two_tanh_only/16bit");
BENCHMARK(twoTanhOnly<int32_t>)->Name("saturation/two_tanh_only/32bit");
BENCHMARK(drivenAgainstFloor<int16_t>)->Name("saturation/driven_vs_two_tanh/16bit");
BENCHMARK(drivenAgainstFloor<int32_t>)->Name("saturation/driven_vs_two_tanh/32bit");
BENCHMARK_MAIN();
