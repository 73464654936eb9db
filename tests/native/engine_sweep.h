// One control of an effect's engine swept once per 64-frame block across
// a range and back on a 220 Hz sine, as a host whose settings move within
// a stream runs it, from host frame `start` on, the other controls at their
// defaults or as `held`; the output's zipper index.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "effectengine.h"
#include "effectparams.h"
#include "zipper_index.h"

struct HeldControl {
    const ParamRow* row;
    int value;
};

inline double engineSweepIndex(const ParamTable& table, const ParamRow& row, int from, int to, uint32_t start,
                               std::initializer_list<HeldControl> held = {})
{
    constexpr uint32_t rate = 44100, block = 64, blocks = 1378;
    uint8_t record[maxRecordSize] = {};
    recordSetDefaults(table, record);
    for (const HeldControl& h : held)
        recordStore(record, *h.row, h.value);
    void* instance = effectEngine.create(rate);
    std::vector<int32_t> samples(2 * block);
    std::vector<double> left, right;
    for (uint32_t b = 0; b < blocks; ++b) {
        const double t = 2.0 * b / blocks, up = t <= 1 ? t : 2 - t;
        recordStore(record, row, static_cast<int>(std::lround(from + up * (to - from))));
        for (uint32_t f = 0; f < block; ++f) {
            const double x = 0.25 * 8388608.0 * std::sin(2 * M_PI * 220 * (b * block + f) / rate);
            samples[2 * f] = samples[2 * f + 1] = static_cast<int32_t>(std::lround(x));
        }
        effectEngine.process(instance, record, {samples.data(), block, 4, start + b * block},
                             {.sampleRate = rate, .fullScale = 8388608.0, .continuousSettings = true});
        for (uint32_t f = 0; f < block; ++f) {
            left.push_back(samples[2 * f]);
            right.push_back(samples[2 * f + 1]);
        }
    }
    effectEngine.destroy(instance);
    return zipperIndex(left, right, block);
}

// Where a session has run long: at its start, after 10^8 frames, and just
// before the host position wraps past 2^32.
inline constexpr uint32_t sessionStarts[] = {0, 100000000, 0xffffffffu - 1378 * 64 - 5};
