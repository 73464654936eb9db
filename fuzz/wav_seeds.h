// The WAV fuzz target's seeds: every header of the WAV unit's tests, and a
// few more shapes that fxrack meets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wav_cases.h"

// Builds the list of labels and file bytes anew at each call, the tested headers first and then
// five shapes of its own. The order counts: the driver picks seeds by index from a fixed random
// sequence, so moving or adding one changes every run's mutations. Labels become file names, so
// they must differ.
inline std::vector<std::pair<std::string, std::string>> wavSeeds()
{
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const HeaderCase& c : wavHeaderCases)
        seeds.emplace_back(c.label, c.file);
    // In list_cut_short the LIST body is nine bytes: INFO, IART and one byte where a four-byte
    // size belongs.
    const std::string more[][2] = {
        {"mono_float", riff(chunk("fmt ", fmtBody(3, 1, 32)) + chunk("fact", le(4, 4)) + chunk("data", samples(16)))},
        {"stereo_32", riff(chunk("fmt ", fmtBody(1, 2, 32)) + chunk("data", samples(64)))},
        {"odd_chunk_then_audio", riff(chunk("LIST", samples(7)) + chunk("fmt ", fmtBody(1, 1, 24)) +
                                      chunk("data", samples(33)) + chunk("id3 ", samples(3)))},
        {"riff_size_short", "RIFF" + le(20, 4) + "WAVE" + chunk("fmt ", stereo16) + chunk("data", samples(40))},
        {"list_cut_short", riff(chunk("LIST", "INFOIART\x05") + chunk("fmt ", stereo16) + chunk("data", samples(8)))},
    };
    for (const auto& m : more)
        seeds.emplace_back(m[0], m[1]);
    return seeds;
}
