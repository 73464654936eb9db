// A plug-in whose block tag fxrack has no parameter names for. Its sound is
// a gain of speed / 50 with no memory, so what a buffer sounds like shows
// which speed it was processed with.
#include "effecthooks.h"
#include "effectparams.h"
#include "fxhost.h"
#include "samples.h"

int16_t testSpeed[44];
int16_t testBypass[44];

namespace {
constexpr ParamRow rows[] = {
    {.name = "testSpeed", .unit = "Hz", .values = testSpeed, .recordOffset = 0, .defaultValue = 500,
     .number = hundredthsField(1, 5000)},
    {.name = "bypass", .values = testBypass, .recordOffset = 2, .number = integerField(0, 1),
     .choices = offOnChoices, .choiceCount = 2},
};
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 4}};
const ParamTable table = {rows, 2, formats, 1};

template <class Sample>
void scale(Sample* samples, uint32_t count, double gain)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = truncateToSample<Sample>(samples[i] * gain);
}

int testProcessBuffer(int slot, void* buffer)
{
    if (testBypass[slot] != 0)
        return 0;
    const double gain = testSpeed[slot] / 5000.0;  // hundredths, 0.01 to 50
    const uint32_t count = bufferFrames() * 2;
    if (hostInfo->bytesPerSample == 2)
        scale(static_cast<int16_t*>(buffer), count, gain);
    else
        scale(static_cast<int32_t*>(buffer), count, gain);
    return 0;
}
}  // namespace

const EffectHooks effectHooks = {
    .displayName = "Test Effect",
    .params = &table,
    .processBuffer = testProcessBuffer,
};
