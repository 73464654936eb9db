// Runs the fuzz target over generated blocks when the compiler has no
// libFuzzer: every accepted tag with random flags and records, and blocks of
// random bytes. Deterministic, so a failure repeats.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "effecthooks.h"
#include "paramblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    int count = 0;
    const BlockFormat* formats = effectBlockFormats(&count);
    std::mt19937 random(20261218);
    std::vector<uint8_t> block;
    for (int run = 0; run < runs; ++run) {
        block.assign(1 + random() % 3000, 0);
        for (auto& b : block)
            b = static_cast<uint8_t>(random());
        const int pick = static_cast<int>(random() % (count + 1));
        if (pick < count && block.size() > 76) {
            const BlockFormat& f = formats[pick];
            std::memset(block.data(), 0, 32);
            std::memcpy(block.data(), f.tag, std::strlen(f.tag) + 1);
            for (int s = 0; s < 44; ++s)
                block[32 + s] = random() % 4 == 0 ? 1 : block[32 + s] % 2;
        }
        LLVMFuzzerTestOneInput(block.data(), block.size());
    }
    std::printf("%d blocks read, written and processed\n", runs);
    return 0;
}
