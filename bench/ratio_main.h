// A benchmark main that also prints, for each pair of benchmarks given, the
// ratio of their times per frame: how much a routine costs beyond the work it
// cannot avoid.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fxbench {

using RatioPairs = std::vector<std::pair<std::string, std::string>>;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios(const RatioPairs& pairs) const
    {
        for (const auto& [routine, baseline] : pairs) {
            const auto r = seconds_.find(routine), b = seconds_.find(baseline);
            if (r != seconds_.end() && b != seconds_.end() && b->second > 0)
                std::printf("ratio %-28s / %-28s %.2f\n", routine.c_str(), baseline.c_str(), r->second / b->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

inline int runWithRatios(int argc, char** argv, const RatioPairs& pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

// Counter of nanoseconds per frame, for `frames` frames per iteration.
inline benchmark::Counter nsPerFrame(benchmark::State& state, double frames)
{
    return benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace fxbench
