// Stereo 32-bit float WAV files, just enough for the LV2 comparisons: the
// LV2 host tools read and write float audio as it stands, so comparing the
// samples bit for bit compares the plug-ins.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// samples holds frames × channels values; in stereo, left is at the even positions and right at
// the odd ones.
struct FloatWav {
    uint32_t rate = 44100;
    uint16_t channels = 2;
    std::vector<float> samples;  // interleaved
};

inline bool writeFloatWav(const std::string& path, const FloatWav& wav)
{
    const uint32_t dataBytes = static_cast<uint32_t>(wav.samples.size() * 4);
    std::vector<uint8_t> file;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(3, 2);  // IEEE float
    put(wav.channels, 2);
    put(wav.rate, 4);
    put(wav.rate * wav.channels * 4u, 4);
    put(wav.channels * 4u, 2);
    put(32, 2);
    tag("data");
    put(dataBytes, 4);
    const size_t header = file.size();
    file.resize(header + dataBytes);
    // The samples keep their bits and the machine's byte order, which matches the format on a
    // little-endian machine. The header is written byte by byte and does not depend on that.
    std::memcpy(file.data() + header, wav.samples.data(), dataBytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that it runs even after a short write.
    return std::fclose(f) == 0 && written;
}

// False unless the file is a 32-bit float WAV (format 3, or extensible).
inline bool readFloatWav(const std::string& path, FloatWav* wav)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    // Reads n bytes, least significant first, without a bounds check; the size tests before the
    // calls keep them inside the file.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return false;
    bool isFloat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le(at + 4, 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            return false;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            const uint32_t format = le(body, 2);
            wav->channels = static_cast<uint16_t>(le(body + 2, 2));
            wav->rate = le(body + 4, 4);
            // An extensible header (0xfffe) carries the real format in the first two bytes of its
            // sub-format at offset 24, hence the minimum size of 26.
            isFloat = le(body + 14, 2) == 32 && (format == 3 || (format == 0xfffe && size >= 26 && le(body + 24, 2) == 3));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // The fmt chunk has to come before the data. On this failure channels and rate may
            // already have been overwritten.
            if (!isFloat)
                return false;
            // Up to three bytes beyond the last whole sample are dropped.
            wav->samples.resize(size / 4);
            std::memcpy(wav->samples.data(), &bytes[body], wav->samples.size() * 4);
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte.
        at = body + size + (size & 1);
    }
    return false;
}
