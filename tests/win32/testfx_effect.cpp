// A plug-in whose block tag fxrack has no parameter names for. Its sound is
// a gain of speed / 50 with no memory, so what a buffer sounds like shows
// which speed it was processed with.
#include "effecthooks.h"
#include "fxhost.h"
#include "paramblock.h"
#include "samples.h"

const char effectDisplayName[] = "Test Effect";

namespace {
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 2}};

template <class Sample>
void scale(Sample* samples, uint32_t count, double gain)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = truncateToSample<Sample>(samples[i] * gain);
}
}  // namespace

extern int16_t testSpeed[];
extern int16_t testBypass[];

void effectResetSlot(int slot)
{
    testSpeed[slot] = 500;
    testBypass[slot] = 0;
}
void effectAcquireSlot(int) {}
void effectReleaseSlot(int) {}
void effectShutDown() {}
void effectRateChanged() {}
void effectBeginProcess(int) {}
void effectEndProcess(int) {}

int effectProcessBuffer(int slot, void* buffer)
{
    if (testBypass[slot] != 0)
        return 0;
    const double gain = testSpeed[slot] / 5000.0;  // speed in hundredths, 0.01 to 50
    const uint32_t count = bufferFrames() * 2;
    if (hostInfo->bytesPerSample == 2)
        scale(static_cast<int16_t*>(buffer), count, gain);
    else
        scale(static_cast<int32_t*>(buffer), count, gain);
    return 0;
}

const BlockFormat* effectBlockFormats(int* count)
{
    *count = 1;
    return formats;
}
void effectWriteRecord(int slot, uint8_t* record) { writeLe16(record, testSpeed[slot]); }
void effectReadRecord(const BlockFormat&, int slot, const uint8_t* record) { testSpeed[slot] = readLe16(record); }
