// WAV files put together chunk by chunk, for the tests of both sides and the
// WAV fuzz target's seeds.
#pragma once

#include <cstdint>
#include <string>

// Builds WAV bytes as strings: le writes a number low byte first, chunk and fmtBody lay out their
// fields with it, and riff wraps the joined chunks.
inline std::string le(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

// The default stands for the body's own length; another value is written as given, while the pad
// byte follows the real length.
inline std::string chunk(const std::string& id, const std::string& body, uint32_t declared = 0xdeadbeef)
{
    const uint32_t size = declared == 0xdeadbeef ? uint32_t(body.size()) : declared;
    return id + le(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

inline std::string fmtBody(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate = 48000, int alignDelta = 0)
{
    // 2 channels of 16 bits give 4; an alignDelta of 2 makes it 6.
    const uint16_t align = uint16_t(channels * bits / 8 + alignDelta);
    return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

inline std::string samples(size_t bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes; ++i)
        s += char(i * 37 + 11);
    return s;
}
