// Writes the WAV fuzz target's seeds into a folder, for libFuzzer's corpus.
#include <cstdio>
#include <fstream>

#include "wav_seeds.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wav_seeds FOLDER\n");
        return 2;
    }
    for (const auto& [name, bytes] : wavSeeds())
        std::ofstream(std::string(argv[1]) + "/seed-" + name + ".wav", std::ios::binary) << bytes;
    return 0;
}
