// Writes the demo material: a few seconds of stereo music-like sound (a
// chord under a melody, with percussive hits) as a 16- or 24-bit WAV file,
// or as 32-bit float.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr double seconds = 6.0;
constexpr double twoPi = 6.283185307179586;

// Appends the low bytes of v, least significant first. A 24-bit sample of -1 arrives as 0xffffffff
// and leaves as ff ff ff, so the sign survives in the highest bit kept.
void put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A tone with a few harmonics and a slow attack and decay.
double voice(double t, double freq, double start, double length)
{
    if (t < start || t > start + length)
        return 0;
    const double u = t - start;
    // The gain climbs from 0 to 1 in 50 ms while the decay takes it to about 0.22 at the note's
    // end. The sines count their phase from t = 0, not from the note's start, so the zero gain at
    // u = 0 prevents a click.
    const double envelope = std::fmin(1.0, u / 0.05) * std::exp(-1.5 * u / length);
    return envelope * (std::sin(twoPi * freq * t) + 0.4 * std::sin(twoPi * 2 * freq * t) +
                       0.15 * std::sin(twoPi * 3 * freq * t));
}

// A drum-like hit: a falling sine with a burst of noise.
double hit(double t, double start, uint32_t& noise)
{
    // Outside its quarter second a hit returns before it touches noise, so the generator advances
    // only for sounding samples and the order of calls decides its values.
    if (t < start || t > start + 0.25)
        return 0;
    const double u = t - start;
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<int32_t>(noise) / 2147483648.0;
    return std::exp(-18 * u) * (std::sin(twoPi * (60 + 90 * std::exp(-30 * u)) * u) + 0.5 * white);
}
}  // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc == 3 ? argv[2] : "";
    if (kind != "16" && kind != "24" && kind != "float") {
        std::fprintf(stderr, "usage: demo_signal OUT.wav 16|24|float\n");
        return 2;
    }
    const bool isFloat = kind == "float";
    const int bits = isFloat ? 32 : std::atoi(argv[2]);
    const int bytes = bits / 8;
    const double fullScale = bits == 16 ? 32767.0 : 8388607.0;
    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    const double melody[] = {659.25, 587.33, 554.37, 493.88, 440.0, 493.88, 554.37, 659.25};
    const int frames = static_cast<int>(seconds * rate);

    std::vector<uint8_t> data;
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double pad = 0;
        for (double f : chord)
            pad += voice(t, f, 0.0, seconds);
        double lead = 0;
        // Notes start 0.6 s apart and last 0.55 s, so they do not overlap; the last ends at 4.7 +
        // 0.55 = 5.25 s.
        for (int n = 0; n < 8; ++n)
            lead += voice(t, melody[n], 0.5 + 0.6 * n, 0.55);
        double drums = 0;
        for (int beat = 0; beat < 12; ++beat)
            drums += hit(t, 0.5 * beat, noise);
        // Both channels share one drum value per frame; the louder lead on the left makes the
        // stereo difference.
        const double left = 0.07 * pad + 0.20 * lead + 0.30 * drums;
        const double right = 0.07 * pad + 0.12 * lead + 0.30 * drums;
        for (double v : {left, right}) {
            // Clamping before scaling keeps the integer in range: at 16 bits, 1.0 becomes 32767
            // and -1.0 becomes -32767.
            const double held = std::fmax(-1, std::fmin(1, v));
            if (isFloat) {
                const float x = static_cast<float>(held);
                uint32_t word;
                std::memcpy(&word, &x, 4);
                put(data, word, 4);
            } else {
                put(data, static_cast<uint32_t>(static_cast<int32_t>(std::lrint(held * fullScale))), bytes);
            }
        }
    }

    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36.
    put(file, static_cast<uint32_t>(36 + data.size()), 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(file, 16, 4);
    put(file, isFloat ? 3 : 1, 2);  // IEEE float or PCM
    put(file, 2, 2);
    put(file, rate, 4);
    put(file, rate * 2 * bytes, 4);
    put(file, 2 * bytes, 2);
    put(file, bits, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(file, static_cast<uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());

    const std::string temp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    // The chain stops at the first failure, so the rename happens only after a full write and a
    // successful close.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "demo_signal: %s: cannot write\n", argv[1]);
        return 2;
    }
    return 0;
}
