// The fast paths against the exact one: the same buffers through each
// forced path, every sample compared. Buffers of random lengths (1 to 4096
// frames) at random host positions, a quarter of them across the 2^32 wrap,
// of five kinds of input. The short form runs in the test suite; with
// FX_LONG_FORM=1 in the environment each setting takes 2.4 x 10^8 samples
// across its widths and paths, more than 10^9 for each effect's table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernelpath.h"

namespace fastpath {

enum class Input { noise, fullScale, rails, smallIntegers, anyWord, overFullScale, wordRails };
inline constexpr Input inputs[] = {Input::noise,   Input::fullScale,     Input::rails,    Input::smallIntegers,
                                   Input::anyWord, Input::overFullScale, Input::wordRails};

// Stereo frames of the kind; 32-bit buffers carry 24-bit audio except for
// arbitrary words, the headroom over full scale and the words' own rails.
template <class Sample>
void fill(std::vector<Sample>& s, Input kind, std::mt19937_64& g)
{
    constexpr double fullScale = sizeof(Sample) == 2 ? 32768.0 : 8388608.0;
    std::normal_distribution<double> normal(0.0, 0.5 * fullScale / 3);
    for (Sample& v : s) {
        double x = 0;
        switch (kind) {
        case Input::noise:
            x = normal(g);
            break;
        case Input::fullScale:
            x = (static_cast<double>(g() % 2000001) / 1000000 - 1) * (fullScale - 1);
            break;
        case Input::rails:
            x = (g() & 1) ? fullScale - 1 - static_cast<double>(g() % 3) : -fullScale + static_cast<double>(g() % 3);
            break;
        case Input::smallIntegers:
            x = static_cast<double>(g() % 9) - 4;
            break;
        case Input::anyWord:
            v = static_cast<Sample>(g());
            continue;
        case Input::wordRails:
            // Where a product of a gain up to 1 nears the integer range's ends.
            v = (g() & 1) ? std::numeric_limits<Sample>::max() - static_cast<Sample>(g() % 3)
                          : std::numeric_limits<Sample>::min() + static_cast<Sample>(g() % 3);
            continue;
        case Input::overFullScale:
            // A float chain's headroom as the LV2 modules carry it in 32-bit words, up to +18 dBFS.
            x = (static_cast<double>(g() % 2000001) / 1000000 - 1) * 8 * fullScale;
            if (sizeof(Sample) == 4) {
                v = static_cast<Sample>(x);
                continue;
            }
            break;
        }
        x = x > fullScale - 1 ? fullScale - 1 : (x < -fullScale ? -fullScale : x);
        v = static_cast<Sample>(x);
    }
}

inline long samplesWanted(long shortForm)
{
    return std::getenv("FX_LONG_FORM") ? 240000000L : shortForm;
}

// The fast paths this machine can run, with a note for the one it cannot.
inline std::vector<KernelPath> fastPaths()
{
    if (machineHasAvx2())
        return {KernelPath::sse2, KernelPath::avx2};
    std::printf("forced AVX2 skipped: this machine has no AVX2\n");
    return {KernelPath::sse2};
}

// `process(samples, frames, position)` renders one buffer; `use(path)`
// (may do nothing) makes current the state the effect keeps for that path,
// so that each path takes the same buffers in the same order on a state of
// its own. Counts the samples compared.
template <class Sample, class Process, class Use>
long compareWithExact(const std::string& label, uint64_t seed, long samples, Process process, Use use)
{
    std::mt19937_64 g(seed);
    const std::vector<KernelPath> paths = fastPaths();
    std::vector<Sample> input, exact, fast;
    long compared = 0, mismatches = 0;
    for (long done = 0; done < samples && mismatches == 0;) {
        const uint32_t frames = 1 + static_cast<uint32_t>(g() % 4096);
        const uint32_t position = (g() % 4 == 0) ? static_cast<uint32_t>(0u - 1 - g() % (frames + 1))
                                                  : static_cast<uint32_t>(g());
        const Input kind = inputs[g() % (sizeof inputs / sizeof inputs[0])];
        input.resize(2 * size_t{frames});
        fill(input, kind, g);
        exact = input;
        use(KernelPath::exact);
        useKernelPath(KernelPath::exact);
        process(exact.data(), frames, position);
        for (KernelPath path : paths) {
            fast = input;
            use(path);
            useKernelPath(path);
            process(fast.data(), frames, position);
            for (size_t i = 0; i < fast.size(); ++i)
                if (fast[i] != exact[i] && mismatches++ == 0)
                    ADD_FAILURE() << label << ", " << kernelPathName(path) << ": sample " << i << " of " << frames
                                  << " frames at position " << position << " input kind " << static_cast<int>(kind)
                                  << ": " << fast[i] << " where the exact path writes " << exact[i];
            compared += static_cast<long>(fast.size());
        }
        done += static_cast<long>(input.size() * (paths.size()));
    }
    useKernelPath(KernelPath::avx2);
    return compared;
}

// A stateless effect's 16- and 32-bit routines, half the samples each;
// `render(samples, frames, position)` is called with both widths.
template <class Render>
long compareBothWidths(const std::string& name, uint64_t seed, long samples, Render render)
{
    long compared = compareWithExact<int16_t>(name + " 16-bit", seed, samples / 2, render, [](KernelPath) {});
    compared += compareWithExact<int32_t>(name + " 32-bit", seed + 1, samples / 2, render, [](KernelPath) {});
    std::printf("%s: %ld samples compared\n", name.c_str(), compared);
    return compared;
}

}  // namespace fastpath
