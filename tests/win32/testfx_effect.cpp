// A plug-in whose block tag fxrack has no parameter names for. Its sound is
// a gain of speed / 50 with no memory, so what a buffer sounds like shows
// which speed it was processed with. Built again with one TESTFX_FAULT_*
// definition, it breaks one rule of the interface, for the tests of fxrack
// validate.
#include <cstdint>

#if defined(TESTFX_FAULT_HANGS_IN_PROCESS) || defined(TESTFX_FAULT_LEAVES_THREAD)
#include <windows.h>
#endif
#if defined(TESTFX_FAULT_WRITES_CONSOLE)
#include <cstdio>
#endif

#include "effectengine.h"
#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "fxhost.h"
#include "samples.h"
#include "testfx_params.h"
#if defined(TESTFX_FAULT_RECUES_IN_PROCESS)
#include "hostmsg.h"
#endif

int16_t testSpeed[slotCount];
int16_t testBypass[slotCount];

namespace {
constexpr ParamRow rows[] = {testSpeedParam, testBypassParam};
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 4}};
const ParamTable table = {rows, 2, formats, 1};
constexpr EffectIdentity identity = {.displayName = "Test Effect"};

#if defined(TESTFX_FAULT_SHARED_STATE) || defined(TESTFX_FAULT_WRITES_PAST_BUFFER) || \
    defined(TESTFX_FAULT_WRITES_HOST_RECORD) || defined(TESTFX_FAULT_WRITES_FAR_PAST_BUFFER) || \
    defined(TESTFX_FAULT_READS_PAST_BUFFER)
#define TESTFX_FAULTY_PROCESS
#endif
// Faults that strike once the plug-in has processed for a while: its 30th
// buffer, as a user meets them some way into a file.
#if defined(TESTFX_FAULT_CRASHES_IN_PROCESS) || defined(TESTFX_FAULT_HANGS_IN_PROCESS)
#define TESTFX_FAULT_LATE
constexpr int faultyBuffer = 30;
#endif

// Nothing to keep: every slot's instance reads only its record.
struct TestInstance {};

#if !defined(TESTFX_FAULTY_PROCESS)
template <class Sample>
void scale(Sample* samples, uint32_t count, double gain)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = truncateToSample<Sample>(samples[i] * gain);
}

void testProcess(TestInstance&, const uint8_t* record, const AudioBuffer& buffer, const InstanceContext&)
{
#if defined(TESTFX_FAULT_LATE)
    static int buffers = 0;
    if (++buffers == faultyBuffer) {
#if defined(TESTFX_FAULT_CRASHES_IN_PROCESS)
        *static_cast<volatile int*>(nullptr) = buffers;
#else
        for (;;)
            Sleep(100);  // waits for something that never comes
#endif
    }
#elif defined(TESTFX_FAULT_RECUES_IN_PROCESS)
    notifyHost(msgReCueMT);  // belongs to the window's edits, not to processing
#elif defined(TESTFX_FAULT_X87_CONTROL_WORD)
    const uint16_t truncating24 = 0x0C7F;  // 24-bit precision, rounding toward zero
    asm volatile("fldcw %0" : : "m"(truncating24));
#elif defined(TESTFX_FAULT_MXCSR)
    const uint32_t flushing = 0xFFC0;  // flush to zero, denormals are zero, rounding toward zero
    asm volatile("ldmxcsr %0" : : "m"(flushing));
#elif defined(TESTFX_FAULT_WRITES_CONSOLE)
    std::fprintf(stderr, "TESTFX: %u frames\n", buffer.frames);
#endif
    if (recordValue(record, testBypassParam) != 0)
        return;
    const double gain = recordValue(record, testSpeedParam) / 5000.0;  // hundredths, 0.01 to 50
    const uint32_t count = buffer.frames * 2;
    if (buffer.bytesPerSample == 2)
        scale(static_cast<int16_t*>(buffer.samples), count, gain);
    else
        scale(static_cast<int32_t*>(buffer.samples), count, gain);
}
#endif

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

void faultyProcess(TestInstance&, const uint8_t*, const AudioBuffer& buffer, const InstanceContext&)
{
    if (buffer.bytesPerSample == 2)
        smooth(static_cast<int16_t*>(buffer.samples), 2 * buffer.frames);
    else
        smooth(static_cast<int32_t*>(buffer.samples), 2 * buffer.frames);
}
#elif defined(TESTFX_FAULT_WRITES_PAST_BUFFER)
void faultyProcess(TestInstance&, const uint8_t*, const AudioBuffer& buffer, const InstanceContext&)
{
    static_cast<uint8_t*>(buffer.samples)[bufferSize] ^= 0x80;  // one byte too many
}
#elif defined(TESTFX_FAULT_WRITES_FAR_PAST_BUFFER)
void faultyProcess(TestInstance&, const uint8_t*, const AudioBuffer& buffer, const InstanceContext&)
{
    static_cast<uint8_t*>(buffer.samples)[bufferSize + 1024] ^= 0x80;  // past any guard bytes
}
#elif defined(TESTFX_FAULT_READS_PAST_BUFFER)
void faultyProcess(TestInstance&, const uint8_t*, const AudioBuffer& buffer, const InstanceContext&)
{
    static volatile uint8_t last;
    for (uint32_t i = 0; i < 64; ++i)  // a look-ahead that forgets where the buffer ends
        last = static_cast<const uint8_t*>(buffer.samples)[bufferSize + i];
}
#elif defined(TESTFX_FAULT_WRITES_HOST_RECORD)
void faultyProcess(TestInstance&, const uint8_t*, const AudioBuffer& buffer, const InstanceContext&)
{
    hostInfo->bufferPosition += buffer.frames;  // the position is the host's to keep
}
#endif

#if defined(TESTFX_FAULT_LEAKS_MEMORY)
void faultyAcquire(int slot)
{
    static char* volatile last[slotCount];
    last[slot] = new char[4 << 20];  // never freed, not even by a reset
}
#elif defined(TESTFX_FAULT_LEAVES_THREAD)
DWORD WINAPI idle(void*)
{
    for (;;)
        Sleep(10);
}
void faultyAcquire(int)
{
    static bool started = false;
    if (!started)
        CloseHandle(CreateThread(nullptr, 0, idle, nullptr, 0, nullptr));  // and never asked to end
    started = true;
}
#endif

#if defined(TESTFX_FAULT_CRASHES_ON_BLOCK)
void faultyRead(const BlockFormat&, int slot, const uint8_t*)
{
    if (testSpeed[slot] > 5000)  // trusts the record to hold a value from its range
        *static_cast<volatile int16_t*>(nullptr) = testSpeed[slot];
}
#endif
}  // namespace

#if defined(TESTFX_FAULT_CDECL_PROCESS)
// Exported as FXProcessBuffer in place of the framework's __stdcall one: it
// leaves its two arguments on the caller's stack.
extern "C" int __cdecl cdeclProcessBuffer(int32_t slot, void* buffer) { return FXProcessBuffer(slot, buffer); }
#endif

const EffectHooks effectHooks = {
    .identity = &identity,
    .params = &table,
#if defined(TESTFX_FAULT_LEAKS_MEMORY) || defined(TESTFX_FAULT_LEAVES_THREAD)
    .acquireSlot = faultyAcquire,
#endif
#if defined(TESTFX_FAULT_CRASHES_ON_BLOCK)
    .readRecord = faultyRead,
#endif
};

#if defined(TESTFX_FAULTY_PROCESS)
const EffectEngine effectEngine = engineOf<TestInstance, nullptr, nullptr, nullptr, faultyProcess>();
#else
const EffectEngine effectEngine = engineOf<TestInstance, nullptr, nullptr, nullptr, testProcess>();
#endif
