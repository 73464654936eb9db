// Runs the WAV fuzz target without libFuzzer: every seed, then seeds with
// the mutations that matter to a WAV reader (sizes set to their edge values,
// bytes flipped, files cut short, chunks repeated). The same sequence every
// time, so a failure repeats; it stops after a few seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "wav_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void run(const std::string& bytes) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

std::string mutate(std::string s, std::mt19937& random)
{
    const int steps = 1 + random() % 3;
    for (int i = 0; i < steps && !s.empty(); ++i) {
        const size_t at = random() % s.size();
        switch (random() % 5) {
        case 0: {  // a size field at an edge
            const uint32_t edges[] = {0, 1, 0xffffffffu, 0x7fffffffu, uint32_t(s.size()), uint32_t(s.size() - at)};
            const uint32_t v = edges[random() % 6] + (random() % 3) - 1;
            for (int b = 0; b < 4 && at + b < s.size(); ++b)
                s[at + b] = char(v >> (8 * b));
            break;
        }
        case 1:
            s[at] = char(s[at] ^ (1 << (random() % 8)));
            break;
        case 2:
            s.resize(at);
            break;
        case 3:
            s.insert(at, s.substr(at, random() % 48));
            break;
        default:
            s[at] = char(random());
        }
    }
    return s;
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 5);
    const auto seeds = wavSeeds();
    for (const auto& seed : seeds) {
        run(seed.second);
    }
    std::mt19937 random(20261218);
    int n = 0;
    for (; n < runs && std::chrono::steady_clock::now() < deadline; ++n)
        run(mutate(seeds[random() % seeds.size()].second, random));
    std::printf("%zu seeds and %d mutations read by both readers\n", seeds.size(), n);
    return 0;
}
