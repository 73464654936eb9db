// Compares the samples of two float WAV files bit for bit: "identical", or
// how many differ and by how much (in 24-bit steps). Exit 0 only when
// identical.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floatwav.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wav_compare A.wav B.wav\n");
        return 2;
    }
    FloatWav a, b;
    for (int i = 1; i <= 2; ++i)
        if (!readFloatWav(argv[i], i == 1 ? &a : &b)) {
            std::fprintf(stderr, "wav_compare: %s: not a readable 32-bit float WAV\n", argv[i]);
            return 2;
        }
    if (a.channels != b.channels || a.samples.size() != b.samples.size()) {
        std::printf("differ in shape: %u x %zu against %u x %zu samples\n", a.channels, a.samples.size(), b.channels,
                    b.samples.size());
        return 1;
    }
    size_t differing = 0;
    double largest = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        if (std::memcmp(&a.samples[i], &b.samples[i], 4) == 0)
            continue;
        ++differing;
        largest = std::fmax(largest, std::fabs(double(a.samples[i]) - double(b.samples[i])) * 8388608.0);
    }
    if (differing == 0) {
        std::printf("identical (%zu samples)\n", a.samples.size());
        return 0;
    }
    std::printf("%zu of %zu samples differ, by up to %.0f steps of 24 bits\n", differing, a.samples.size(), largest);
    return 1;
}
