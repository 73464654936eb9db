// A gain plug-in written from the interface alone, as another maker would
// write one: no framework of ours, its own record offsets, block and slots.
// Built once per FAULTGAIN_* definition, each carrying one fault that fxrack
// must name by its cause: settings all slots share, a message box nobody
// can click, a spin, a C++ exception that escapes (thrown by GCC's runtime,
// or raised as an MSVC-built library raises one), exit(), a lock-order
// deadlock.
#include <windows.h>

#include <cstdint>
#include <cstring>
#if defined(FAULTGAIN_THROWS_IN_PROCESS)
#include <stdexcept>
#endif
#if defined(FAULTGAIN_EXITS_IN_PROCESS)
#include <cstdlib>
#endif

namespace {

// The host record, by the offsets the interface gives.
constexpr size_t nameOffset = 20, slotOffset = 60, bufferBytesOffset = 72, channelsOffset = 76,
                 bytesPerSampleOffset = 80;
constexpr int slots = 44;
constexpr size_t flagsOffset = 32, recordsOffset = 208, recordBytes = 4;
constexpr char tag[] = "FAULT GAIN 1.0";
constexpr int16_t defaultGain = 50;  // percent

uint8_t* record = nullptr;
bool inUse[slots];
int16_t gain[slots];

uint32_t field(size_t offset)
{
    uint32_t value;
    std::memcpy(&value, record + offset, 4);
    return value;
}

#if defined(FAULTGAIN_DEADLOCKS)
// The audio is guarded by one lock and the settings by another, and the two
// sides take them in opposite orders.
CRITICAL_SECTION audioLock, settingsLock;
struct Locks {
    Locks()
    {
        InitializeCriticalSection(&audioLock);
        InitializeCriticalSection(&settingsLock);
    }
} locks;
struct Held {
    CRITICAL_SECTION *first, *second;
    Held(CRITICAL_SECTION* a, CRITICAL_SECTION* b) : first(a), second(b)
    {
        EnterCriticalSection(first);
        Sleep(2);  // the work done under the first lock
        EnterCriticalSection(second);
    }
    ~Held()
    {
        LeaveCriticalSection(second);
        LeaveCriticalSection(first);
    }
};
#define AUDIO_SIDE Held held(&audioLock, &settingsLock)
#define SETTINGS_SIDE Held held(&settingsLock, &audioLock)
#else
#define AUDIO_SIDE
#define SETTINGS_SIDE
#endif

#if defined(FAULTGAIN_SHARES_SETTINGS)
int16_t sharedGain = defaultGain;  // the last gain received, whichever slot it was for
int16_t gainOf(int) { return sharedGain; }
void setGain(int slot, int16_t value) { gain[slot] = sharedGain = value; }
#else
int16_t gainOf(int slot) { return gain[slot]; }
void setGain(int slot, int16_t value) { gain[slot] = value; }
#endif

#if defined(FAULTGAIN_RAISES_MSVC_EXCEPTION)
// What MSVC's runtime raises for `throw std::runtime_error(...)`: the object
// (its table pointer, then its text) and a ThrowInfo naming the classes it
// can be caught as.
struct TypeDescriptor {
    const void* vtable;
    void* spare;
    char name[32];
};
TypeDescriptor runtimeErrorType{nullptr, nullptr, ".?AVruntime_error@std@@"},
    exceptionType{nullptr, nullptr, ".?AVexception@std@@"};
struct CatchableType {
    uint32_t properties;
    TypeDescriptor* type;
    int32_t displacement[3], size;
    void* copy;
};
CatchableType asRuntimeError{0, &runtimeErrorType, {0, -1, 0}, 12, nullptr},
    asException{0, &exceptionType, {0, -1, 0}, 12, nullptr};
struct {
    int32_t count;
    CatchableType* types[2];
} catchable{2, {&asRuntimeError, &asException}};
struct {
    uint32_t attributes;
    void *unwind, *forwardCompat, *types;
} throwInfo{0, nullptr, nullptr, &catchable};

[[noreturn]] void throwAsMsvc(const char* what)
{
    static struct {
        const void* vtable;
        const char* what;
        bool free;
    } object{nullptr, what, false};
    const ULONG_PTR arguments[] = {0x19930520, ULONG_PTR(&object), ULONG_PTR(&throwInfo)};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, arguments);
    for (;;) {
    }
}
#endif

bool validSlot(int slot) { return slot >= 0 && slot < slots; }

void resetSlot(int slot)
{
    inUse[slot] = false;
    setGain(slot, defaultGain);
}

template <class Sample>
void scale(Sample* samples, uint32_t count, int16_t percent)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = Sample(int64_t(samples[i]) * percent / 100);
}

}  // namespace

extern "C" {

char* __stdcall FXInit(uint8_t* hostRecord)
{
    record = hostRecord;
    for (int slot = 0; slot < slots; ++slot)
        resetSlot(slot);
#if defined(FAULTGAIN_BOX_IN_INIT)
    MessageBoxA(nullptr, "This trial version has expired.", "Fault Gain", MB_OK | MB_ICONINFORMATION);
#endif
    char* name = reinterpret_cast<char*>(record + nameOffset);
    std::strcpy(name, "Fault Gain");
    return name;
}

void __stdcall FXShutDown() {}
void __stdcall FXBegProcess(int32_t) {}
void __stdcall FXEndProcess(int32_t) {}
void __stdcall FXBegPreScan(int32_t) {}
void __stdcall FXEndPreScan(int32_t) {}

int32_t __stdcall FXProcessBuffer(int32_t slot, void* buffer)
{
#if defined(FAULTGAIN_SPINS_IN_PROCESS)
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
    }
#elif defined(FAULTGAIN_THROWS_IN_PROCESS)
    throw std::out_of_range("gain table: slot out of range");
#elif defined(FAULTGAIN_RAISES_MSVC_EXCEPTION)
    throwAsMsvc("gain table: no such slot");
#elif defined(FAULTGAIN_EXITS_IN_PROCESS)
    std::exit(7);  // gives up on a buffer it does not like
#endif
    AUDIO_SIDE;
    if (!validSlot(slot) || field(channelsOffset) != 2)
        return 0;
    const uint32_t width = field(bytesPerSampleOffset), count = field(bufferBytesOffset) / (2 * width) * 2;
    if (width == 2)
        scale(static_cast<int16_t*>(buffer), count, gainOf(slot));
    else if (width == 4)
        scale(static_cast<int32_t*>(buffer), count, gainOf(slot));
    return 0;
}

// No setup window; opening one only reads the settings it would show.
void __stdcall FXOpenSetup(int32_t) { SETTINGS_SIDE; }
void __stdcall FXCloseSetup() {}

void __stdcall FXGetNextParams()
{
    int32_t found = -1;
    for (int slot = 0; slot < slots && found < 0; ++slot)
        if (!inUse[slot])
            found = slot;
    if (found >= 0)
        inUse[found] = true;
    std::memcpy(record + slotOffset, &found, 4);
}

void __stdcall FXResetParams(int32_t slot)
{
    SETTINGS_SIDE;
    for (int s = 0; s < slots; ++s)
        if (slot == -1 || slot == s)
            resetSlot(s);
}

void __stdcall FXLoadParams() {}
void __stdcall FXSaveParams() {}

void __stdcall FXReceiveParams(const uint8_t* block, int32_t)
{
    SETTINGS_SIDE;
    if (std::memcmp(block, tag, sizeof tag) != 0)
        return;
    for (int slot = 0; slot < slots; ++slot) {
        inUse[slot] = block[flagsOffset + slot] == 1;
        if (inUse[slot]) {
            int16_t value;
            std::memcpy(&value, block + recordsOffset + recordBytes * slot, 2);
            setGain(slot, value);
        }
    }
}

int32_t __stdcall FXSendParams(uint8_t* block)
{
    int highest = -1;
    for (int slot = 0; slot < slots; ++slot)
        if (inUse[slot])
            highest = slot;
    if (highest < 0)
        return 0;
    std::memset(block, 0, recordsOffset + recordBytes * (highest + 1));
    std::memcpy(block, tag, sizeof tag);
    for (int slot = 0; slot <= highest; ++slot) {
        block[flagsOffset + slot] = inUse[slot] ? 1 : 0;
        std::memcpy(block + recordsOffset + recordBytes * slot, &gain[slot], 2);
    }
    return int32_t(recordsOffset + recordBytes * (highest + 1));
}

void __stdcall FXChangeRate() {}
void __stdcall FXChangeSMPTEPos() {}
void __stdcall FXChangePalette() {}
void __stdcall FXChangeSamplePos() {}
void __stdcall FXReCueMT() {}

}  // extern "C"
