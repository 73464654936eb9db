// A plug-in whose block tag fxrack has no parameter names for. Built again
// with one TESTFX_FAULT_* definition, it breaks one rule of the interface, for
// the tests of fxrack validate.
#include <cstdint>

#include "effecthooks.h"
#include "fxhost.h"
#include "paramblock.h"

const char effectDisplayName[] = "Test Effect";

namespace {
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 2}};
}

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

#if defined(TESTFX_FAULT_SHARED_STATE)
// A smoothing filter whose memory all slots share.
template <class Sample>
void smooth(Sample* samples, uint32_t count)
{
    static double memory[2];
    for (uint32_t i = 0; i < count; ++i) {
        memory[i % 2] = 0.5 * memory[i % 2] + 0.5 * samples[i];
        samples[i] = static_cast<Sample>(memory[i % 2]);
    }
}
#endif

int effectProcessBuffer(int, void* buffer)
{
    (void)buffer;
#if defined(TESTFX_FAULT_WRITES_PAST_BUFFER)
    static_cast<uint8_t*>(buffer)[bufferSize] ^= 0x80;  // one byte too many
#elif defined(TESTFX_FAULT_WRITES_HOST_RECORD)
    hostInfo->bufferPosition += bufferFrames();  // the position is the host's to keep
#elif defined(TESTFX_FAULT_SHARED_STATE)
    if (hostInfo->bytesPerSample == 2)
        smooth(static_cast<int16_t*>(buffer), 2 * bufferFrames());
    else
        smooth(static_cast<int32_t*>(buffer), 2 * bufferFrames());
#endif
    return 0;
}

const BlockFormat* effectBlockFormats(int* count)
{
    *count = 1;
    return formats;
}
void effectWriteRecord(int slot, uint8_t* record) { writeLe16(record, testSpeed[slot]); }
void effectReadRecord(const BlockFormat&, int slot, const uint8_t* record)
{
    testSpeed[slot] = readLe16(record);
#if defined(TESTFX_FAULT_CRASHES_ON_BLOCK)
    if (testSpeed[slot] > 5000)  // trusts the record to hold a value from its range
        *static_cast<volatile int16_t*>(nullptr) = testSpeed[slot];
#endif
}
