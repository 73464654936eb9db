// Speed: slots processing in 4096-frame buffers against real time, at two
// rates and both sample sizes, one slot and all 44.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "validate/checks.h"
#include "validate/subject.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

struct SpeedCase {
    int slots;
    uint32_t rate;
    Shape shape;
};
const SpeedCase speedCases[] = {
    {1, 44100, stereo16},  {1, 44100, stereo32},  {1, 96000, stereo16},  {1, 96000, stereo32},
    {44, 44100, stereo16}, {44, 44100, stereo32}, {44, 96000, stereo16}, {44, 96000, stereo32},
};

// Seconds of audio each slot processes, in 4096-frame buffers, over the
// wall-clock time it took: above 1 the slots keep up with real time.
Verdict speed(const Options& o, int variant)
{
    const SpeedCase& c = speedCases[variant];
    Subject s(o, c.slots);
    if (!s.ready)
        return fail(s.why);
    s.in.info->sampleRate = c.rate;
    s.in.fx().FXChangeRate();
    const double seconds = o.quick ? 0.5 : 5.0;
    const uint32_t frames = uint32_t(seconds * c.rate), bufferFrames = 4096;
    const uint32_t bytes = bufferFrames * frameBytes(c.shape);
    const std::vector<uint8_t> input = noiseBytes(bufferFrames, c.shape, 51);
    std::vector<uint8_t> buffer(bytes + 4096);  // room for a library that writes past the end
    for (int slot = 0; slot < c.slots; ++slot)
        beginProcess(s.in, slot, c.shape);
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    double spent = 0;
    for (uint32_t done = 0; done < frames; done += bufferFrames)
        for (int slot = 0; slot < c.slots; ++slot) {
            std::memcpy(buffer.data(), input.data(), bytes);
            QueryPerformanceCounter(&begin);
            processBuffer(s.in, slot, buffer.data(), bytes, c.shape, done);
            QueryPerformanceCounter(&end);
            spent += double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
        }
    for (int slot = 0; slot < c.slots; ++slot)
        s.in.fx().FXEndProcess(slot);
    const double factor = spent > 0 ? (double(frames) / c.rate) / spent : 1e9;
    char text[96];
    std::snprintf(text, sizeof text, factor < 10 ? "%.1fx real time" : "%.0fx real time", factor);
    if (factor < o.minSpeed) {
        char floor[64];
        std::snprintf(floor, sizeof floor, ", under %gx", o.minSpeed);
        return warn(text + std::string(floor));
    }
    return pass(text);
}

const Check speedChecks[] = {
    {"speed.1-slot.44k.16-bit", speed, 0},   {"speed.1-slot.44k.32-bit", speed, 1},
    {"speed.1-slot.96k.16-bit", speed, 2},   {"speed.1-slot.96k.32-bit", speed, 3},
    {"speed.44-slots.44k.16-bit", speed, 4}, {"speed.44-slots.44k.32-bit", speed, 5},
    {"speed.44-slots.96k.16-bit", speed, 6}, {"speed.44-slots.96k.32-bit", speed, 7},
};

}  // namespace

const Group speedGroup{"speed", speedChecks, int(sizeof speedChecks / sizeof speedChecks[0]), false};

}  // namespace fxrack
