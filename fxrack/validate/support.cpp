/*
 * Runs a loaded plug-in library under test and records what it does to its host. Setup data and
 * audio formats reach the library through one shared record: callers fill its fields, then call an
 * export that reads them, so no field may be set after the call that needs it. A host window logs
 * the commands sent to it, while pattern bytes and no-access pages around buffers catch stray
 * reads and writes. An instance is loaded, described, initialised and then used, and on
 * destruction it is shut down before its leftover threads are ended. The remaining helpers make
 * test audio, measure it and word results.
 */
#include "validate/support.h"

#include <tlhelp32.h>

#include "core/plugincall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hostmsgnames.h"

namespace fxrack {

namespace {

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until the constructor has stored the object's address, so messages sent while the
    // window is being created go to the default handling.
    auto* host = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // A control's notification carries the control's handle in lParam, so those from the edit
    // child are not logged; only commands with a zero lParam are.
    if (message == WM_COMMAND && host && lParam == 0) {
        std::string name = "WM_COMMAND " + std::to_string(wParam);
        // Registered message numbers are assigned at run time, so each known name is registered
        // again to get its number for the comparison. A command that matches none keeps its number
        // as its name.
        for (const char* known : hostMessageNames)
            if (wParam == RegisterWindowMessageA(known))
                name = known;
        if (InSendMessage()) {
            // The checks send nothing across threads: this came from a thread
            // of the library's own or from a call on a worker thread.
            ReplyMessage(0);
            // The reply above has already released the sending thread, so it does not wait while
            // its origin is worked out.
            const DWORD sender = threadInCall(GetCurrentThreadId());
            const char* call = sender ? callInProgress(sender) : nullptr;
            const std::string what = name + (call ? std::string(" from inside ") + call + " on another thread"
                                                  : std::string(" from a thread of the library's own"));
            // Each distinct text is kept once here, whereas `names` gets an entry for every
            // arrival so that `received` can count them.
            if (std::find(host->fromOtherThreads.begin(), host->fromOtherThreads.end(), what) ==
                host->fromOtherThreads.end())
                host->fromOtherThreads.push_back(what);
        }
        host->names.push_back(name);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A value that depends on the position: 0 gives 113, 1 gives 142, and 5 gives 258, stored as 2. As
// 29 is odd, 256 neighbouring bytes all differ, so a run of one repeated value cannot pass for the
// pattern.
uint8_t guardByte(size_t i) { return static_cast<uint8_t>(i * 29 + 113); }

// A grey ramp, as a host with a 256-colour display would hand over.
const LOGPALETTE* hostPalette()
{
    // LOGPALETTE already holds one entry, so 255 more make 256. The storage is static because the
    // record keeps only its address, which must stay valid after this function returns.
    static struct {
        LOGPALETTE head;
        PALETTEENTRY more[255];
    } colours = [] {
        decltype(colours) c{};
        c.head.palVersion = 0x300;
        c.head.palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            (&c.head.palPalEntry[0])[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
        return c;
    }();
    return &colours.head;
}

// The object the host hands over for the setup windows' DCs; the host's own.
HGDIOBJ hostGdiObject()
{
    static HBRUSH brush = CreateSolidBrush(RGB(192, 192, 192));
    return brush;
}

// The record's handle fields are four bytes wide, so only the low 32 bits are kept; null becomes
// 0.
uint32_t handleValue(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

HostWindow::HostWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "FXVALIDATEHOST";
    // The result is not checked: for a second host window the class is already registered, and
    // creating the window by class name still works.
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "FXVALIDATEHOST", "fxrack validate", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return;
    // The window keeps a plain pointer to this object, so the object must stay at its address for
    // as long as the window exists.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    focusTarget = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, window, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
}

HostWindow::~HostWindow()
{
    // Destroys the edit child and any windows this one owns as well. The members are still alive
    // here, so messages sent during the destruction can still be logged.
    if (window)
        DestroyWindow(window);
}

int HostWindow::received(const char* name) const
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// Empties only the log that `received` counts; the texts about other threads stay.
void HostWindow::clear() { names.clear(); }

namespace {
struct OwnedSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK collectOwned(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<OwnedSearch*>(p);
    // Compares the owner, not the parent: setup windows are top-level windows owned by the host
    // window.
    if (GetWindow(w, GW_OWNER) == s->owner)
        s->found.push_back(w);
    return TRUE;
}
}  // namespace

// Ends the running threads whose start address lies inside `module` and returns how many there
// were. A thread that started in another module is left alone, even if it is now running this
// module's code.
size_t endThreadsOf(HMODULE module)
{
    using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query =
        reinterpret_cast<QueryThread>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread"));
    constexpr int startAddressClass = 9;  // ThreadQuerySetWin32StartAddress
    if (!module || !query)
        return 0;
    size_t ended = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot lists the threads of the whole system, so other processes are filtered out
        // here. The calling thread is skipped because it would otherwise end itself.
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_TERMINATE | SYNCHRONIZE, FALSE,
                                   entry.th32ThreadID);
        void* start = nullptr;
        HMODULE from = nullptr;
        // A status of 0 means the query succeeded. The module lookup leaves the reference count
        // unchanged, as an extra reference would keep the library loaded. The wait of 0 ms times
        // out only for a thread that is still running, so one that has already finished is not
        // counted.
        if (thread && query(thread, startAddressClass, &start, sizeof start, nullptr) == 0 && start &&
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(start), &from) &&
            from == module && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
            TerminateThread(thread, 1);
            // TerminateThread only starts the ending, so up to a second is allowed for the thread
            // to be gone before its code may be unloaded.
            WaitForSingleObject(thread, 1000);
            ++ended;
        }
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return ended;
}

std::vector<HWND> ownedWindows(HWND owner)
{
    OwnedSearch search{owner, {}};
    // Looks only at windows of the calling thread, so it has to be called on the thread that
    // created them.
    EnumThreadWindows(GetCurrentThreadId(), collectOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void pumpMessages()
{
    MSG msg;
    // Returns as soon as the queue is empty, without waiting for more. Peeking also delivers
    // messages sent from other threads, which is when `hostProc` sees them.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

Instance::TempFile::~TempFile()
{
    // The path is empty when no copy was made. Windows refuses to delete a library that is still
    // loaded, so the unload has to come first.
    if (!path.empty())
        DeleteFileW(widePath(path).c_str());
}

Instance::Instance() : recordRoom(recordGuard + recordSize + recordGuard)
{
    // The pattern fills the whole room first and the record is then written over its middle, which
    // leaves pattern bytes on both sides to show writes outside the record. `info` points into
    // this vector, so the vector must not be resized.
    for (size_t i = 0; i < recordRoom.size(); ++i)
        recordRoom[i] = guardByte(i);
    info = reinterpret_cast<FXHostInfo*>(recordRoom.data() + recordGuard);
    *info = defaultHostInfo(44100);
}

// A thread of the library's left running would crash once its code is
// unloaded, in whichever check runs then: it is ended first (and named by
// threads.after-shut-down).
Instance::~Instance()
{
    // Comes first so that the library can stop its own threads; only those still running
    // afterwards are terminated.
    shutDown();
    endThreadsOf(plugin.module);
}

bool Instance::load(const std::string& path, bool fresh, std::string* why)
{
    std::string file = path;
    // Loading the same path twice gives the module already in memory, with its global state. A
    // copy under a new name is a separate module; the process id and counter keep names apart, as
    // in "fxvalidate-1234-2.dll".
    if (fresh) {
        static int copies = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        copy.path = utf8Text(temp) + "fxvalidate-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++copies) + ".dll";
        if (!CopyFileW(widePath(path).c_str(), widePath(copy.path).c_str(), FALSE)) {
            *why = "cannot copy the library to " + copy.path;
            // Clearing the path keeps the destructor from deleting a file this object did not
            // create.
            copy.path.clear();
            return false;
        }
        file = copy.path;
    }
    return plugin.load(file, why);
}

bool Instance::start(const std::string& path, bool fresh, HWND host, HWND focus, std::string* why)
{
    if (!load(path, fresh, why))
        return false;
    // FXInit receives the record, so the host's handles must be in it before the call.
    describeHost(host, focus);
    name = plugin.fx.FXInit(info);
    initialised = true;
    return true;
}

void Instance::describeHost(HWND host, HWND focus)
{
    info->hostWindow = handleValue(host);
    info->focusWindow = handleValue(focus);
    info->gdiObject = handleValue(hostGdiObject());
    info->logPalette = handleValue(hostPalette());
}

void Instance::shutDown()
{
    // Does nothing before a successful `start` or on a second call, so the destructor can call it
    // after an explicit shutdown.
    if (!initialised)
        return;
    plugin.fx.FXCloseSetup();
    plugin.fx.FXShutDown();
    initialised = false;
}

int Instance::reserve()
{
    // The library reports the slot through the record, so `info->slot` must be read before another
    // call changes it.
    plugin.fx.FXGetNextParams();
    return info->slot;
}

uint32_t Instance::send(std::vector<uint8_t>* block) const
{
    // Starts from a full-size block of zeros, so bytes the library leaves unwritten read as 0. The
    // block is not cut to the returned value.
    block->assign(blockBufferSize, 0);
    return plugin.fx.FXSendParams(block->data());
}

void Instance::receive(const std::vector<uint8_t>& block) const
{
    // The vector's size is the length the library is told, so a caller sets that length by
    // resizing the block.
    plugin.fx.FXReceiveParams(block.data(), static_cast<int32_t>(block.size()));
}

namespace {

// The guarded buffers alive now, for the exception filter: fixed room, no
// locks, read on whichever thread faulted.
struct GuardWatch {
    // Also marks the entry as in use: null means free.
    uint8_t* volatile low;   // the guard before the buffer's pages
    uint8_t* high;           // the guard after them
    uint8_t* start;
    size_t size;
    // An access to the first byte past the end has offset 0 and is stored as 1, which keeps it
    // distinct from "none".
    volatile LONG readPast, wrotePast, readBefore, wroteBefore;  // first offsets + 1, 0 for none
};
// A buffer that finds all 64 entries taken still has no-access guards, but a fault on them is not
// recognised by `continueAfterGuardFault`.
constexpr int watchCount = 64;
GuardWatch watches[watchCount];

constexpr size_t pageBytes = 4096;

void noteFirst(volatile LONG* slot, size_t offset)
{
    // Stores only if the field is still 0, so the first access wins even when threads fault
    // together. The cap leaves room for the added 1 within a LONG.
    InterlockedCompareExchange(slot, LONG(std::min<size_t>(offset, 0x7ffffffe)) + 1, 0);
}

}  // namespace

// Records a fault on a watched guard and opens the page that was hit, so that the faulting
// instruction can run again. Returns false for any other exception, which is left to the caller.
bool continueAfterGuardFault(const EXCEPTION_RECORD& record)
{
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return false;
    // For an access violation the first value tells the kind of access, 1 being a write, and the
    // second is the address touched.
    const bool write = record.ExceptionInformation[0] == 1;
    auto* address = reinterpret_cast<uint8_t*>(record.ExceptionInformation[1]);
    for (GuardWatch& w : watches) {
        if (!w.low)
            continue;
        const bool before = address >= w.low && address < w.low + GuardedBuffer::guardBytes;
        const bool after = address >= w.high && address < w.high + GuardedBuffer::guardBytes;
        if (!before && !after)
            continue;
        // Measured from the buffer's true end, not from the guard. A 100-byte buffer has 12 bytes
        // of padding before the guard, so touching the guard's first byte is noted as offset 12.
        if (after)
            noteFirst(write ? &w.wrotePast : &w.readPast, size_t(address - (w.start + w.size)));
        else
            noteFirst(write ? &w.wroteBefore : &w.readBefore, size_t(w.start - address));
        DWORD former = 0;
        auto* page = reinterpret_cast<uint8_t*>(uintptr_t(address) & ~uintptr_t(pageBytes - 1));
        // Opens just this one page, for reading and writing. Later accesses to it no longer fault,
        // while the guard's other pages still do.
        return VirtualProtect(page, pageBytes, PAGE_READWRITE, &former) != 0;
    }
    return false;
}

GuardedBuffer::GuardedBuffer(size_t bytes) : size(bytes)
{
    // The size is rounded up to 16 so that the start stays aligned while the end lies as near the
    // upper guard as possible. For 100 bytes that is 112, one page of 4096, and a start at offset
    // 3984. For 0 bytes one page is still used.
    const size_t aligned = (bytes + 15) & ~size_t(15);
    pagesBytes_ = std::max(pageBytes, (aligned + pageBytes - 1) & ~(pageBytes - 1));
    regionBytes_ = guardBytes + pagesBytes_ + guardBytes;
    region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, regionBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    pages_ = region_ + guardBytes;
    start_ = pages_ + pagesBytes_ - aligned;
    // Fills the buffer itself too, so its contents are pattern bytes until the caller writes to
    // it.
    for (size_t i = 0; i < pagesBytes_; ++i)
        pages_[i] = guardByte(i);
    DWORD former = 0;
    VirtualProtect(region_, guardBytes, PAGE_NOACCESS, &former);
    VirtualProtect(pages_ + pagesBytes_, guardBytes, PAGE_NOACCESS, &former);
    watch_ = -1;
    for (int i = 0; i < watchCount && watch_ < 0; ++i) {
        // Claims a free entry in one atomic step, so buffers made on different threads cannot
        // share one.
        if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&watches[i].low), region_,
                                              nullptr) != nullptr)
            continue;
        watches[i].high = pages_ + pagesBytes_;
        watches[i].start = start_;
        watches[i].size = size;
        // The entry may have served an earlier buffer, whose findings must not be reported for
        // this one.
        watches[i].readPast = watches[i].wrotePast = watches[i].readBefore = watches[i].wroteBefore = 0;
        watch_ = i;
    }
}

GuardedBuffer::~GuardedBuffer()
{
    // The entry is freed before the memory, since the same addresses could be handed out again and
    // a fault there would be put down to this buffer.
    if (watch_ >= 0)
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&watches[watch_].low), nullptr);
    VirtualFree(region_, 0, MEM_RELEASE);
}

bool GuardedBuffer::guardsIntact() const { return guardDamage().empty(); }

// Returns one finding, or an empty text if there is none. Recorded faults come before the pattern
// check, and writes before reads. Offsets past the end count from 0, distances before the start
// from 1.
std::string GuardedBuffer::guardDamage() const
{
    const std::string buffer = "a " + std::to_string(size) + "-byte buffer";
    if (watch_ >= 0) {
        const GuardWatch& w = watches[watch_];
        if (w.wrotePast)
            return "wrote byte " + std::to_string(w.wrotePast - 1) + " past the end of " + buffer;
        if (w.wroteBefore)
            return "wrote " + std::to_string(w.wroteBefore) + " bytes before " + buffer;
        if (w.readPast)
            return "read byte " + std::to_string(w.readPast - 1) + " past the end of " + buffer;
        if (w.readBefore)
            return "read " + std::to_string(w.readBefore) + " bytes before " + buffer;
    }
    const size_t before = size_t(start_ - pages_);
    // Walks backwards from the buffer, so the damaged byte nearest to its start is the one
    // reported.
    for (size_t i = 0; i < before; ++i)
        if (pages_[before - 1 - i] != guardByte(before - 1 - i))
            return "wrote " + std::to_string(i + 1) + " bytes before " + buffer;
    // Covers the alignment padding, where a write does not fault: for 100 bytes, the 12 bytes
    // before the upper guard.
    for (size_t i = before + size; i < pagesBytes_; ++i)
        if (pages_[i] != guardByte(i))
            return "wrote byte " + std::to_string(i - before - size) + " past the end of " + buffer;
    return "";
}

std::string shapeText(Shape shape)
{
    return (shape.channels == 1 ? std::string("mono ") : shape.channels == 2 ? std::string("stereo ")
                                                                             : std::to_string(shape.channels) + "-channel ") +
           std::to_string(shape.bytesPerSample * 8) + "-bit";
}

int processBuffer(Instance& in, int slot, void* data, uint32_t bytes, Shape shape, uint32_t position)
{
    // The export takes only the slot and the data; size, format and position travel in the record
    // and so are set first.
    in.info->bufferBytes = bytes;
    in.info->channels = shape.channels;
    in.info->bytesPerSample = shape.bytesPerSample;
    in.info->bufferPosition = position;
    return in.fx().FXProcessBuffer(slot, data);
}

int processCopy(Instance& in, int slot, uint8_t* data, uint32_t bytes, Shape shape, uint32_t position)
{
    thread_local std::vector<uint8_t> room;
    // Leaves at least 4096 spare bytes after the audio, so a short overrun does not reach the
    // caller's data. The room only grows, and each thread has its own.
    room.resize(std::max<size_t>(room.size(), bytes + 4096));
    std::memcpy(room.data(), data, bytes);
    const int result = processBuffer(in, slot, room.data(), bytes, shape, position);
    std::memcpy(data, room.data(), bytes);
    return result;
}

void beginProcess(Instance& in, int slot, Shape shape)
{
    in.info->channels = shape.channels;
    in.info->bytesPerSample = shape.bytesPerSample;
    in.fx().FXBegProcess(slot);
}

std::vector<uint8_t> noiseBytes(size_t frames, Shape shape, uint32_t seed, double level)
{
    Noise noise(seed);
    const size_t count = frames * shape.channels;
    std::vector<uint8_t> bytes(count * shape.bytesPerSample);
    // Samples of more than two bytes use the 24-bit range, so a 32-bit sample also peaks at
    // 8388607.
    const double fullScale = shape.bytesPerSample == 2 ? 32767.0 : 8388607.0;
    for (size_t i = 0; i < count; ++i) {
        // Maps the generator's range onto -1 to 1 and then scales it. At level 0.5 and 16 bits the
        // highest value gives 16383.5, cut to 16383.
        const double x = (static_cast<double>(noise.next()) / 4294967295.0 * 2 - 1) * level * fullScale;
        const int32_t v = static_cast<int32_t>(x);
        if (shape.bytesPerSample == 2) {
            const int16_t s = static_cast<int16_t>(v);
            std::memcpy(&bytes[i * 2], &s, 2);
        } else if (shape.bytesPerSample == 4) {
            std::memcpy(&bytes[i * 4], &v, 4);
        } else {
            // Writes the low byte first, so -2 in three bytes becomes FE FF FF.
            for (uint32_t b = 0; b < shape.bytesPerSample; ++b)
                bytes[i * shape.bytesPerSample + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    return bytes;
}

// Processes the audio in place between one begin and one end call. With 10000 frames and buffers
// of 4096 the last buffer holds 1808. `bufferFrames` must not be 0, or the loop would never
// advance.
void processRun(Instance& in, int slot, std::vector<uint8_t>& audio, Shape shape, uint32_t bufferFrames,
                uint32_t start)
{
    const uint32_t frameBytes = shape.channels * shape.bytesPerSample;
    const uint32_t frames = static_cast<uint32_t>(audio.size() / frameBytes);
    beginProcess(in, slot, shape);
    for (uint32_t done = 0; done < frames; done += bufferFrames) {
        const uint32_t count = std::min(bufferFrames, frames - done);
        processCopy(in, slot, audio.data() + size_t(done) * frameBytes, count * frameBytes, shape, start + done);
    }
    in.fx().FXEndProcess(slot);
}

// Returns the largest magnitude in raw sample units, 0 for empty audio. Samples must be two or
// four bytes wide, as every size other than 2 is read as a 32-bit integer.
double peakOf(const std::vector<uint8_t>& audio, Shape shape, bool* undefinedValue)
{
    double peak = 0;
    bool undefined = false;
    for (size_t i = 0; i + shape.bytesPerSample <= audio.size(); i += shape.bytesPerSample) {
        double v;
        if (shape.bytesPerSample == 2) {
            int16_t s;
            std::memcpy(&s, &audio[i], 2);
            v = s;
        } else {
            int32_t s;
            std::memcpy(&s, &audio[i], 4);
            // INT32_MIN is what x86 conversions yield for a NaN or an out-of-range float, so it is
            // reported apart from the peak.
            undefined = undefined || s == INT32_MIN;
            v = s;
        }
        peak = std::max(peak, std::fabs(v));
    }
    if (undefinedValue)
        *undefinedValue = undefined;
    return peak;
}

std::string recordFieldAt(size_t offset)
{
    static const struct {
        size_t offset, size;
        const char* name;
    } fields[] = {
        {0, 4, "hostWindow"},   {4, 4, "gdiObject"},      {8, 4, "logPalette"},      {12, 4, "trackCount"},
        {16, 4, "sampleRate"},  {20, 40, "effectName"},   {60, 4, "slot"},           {64, 4, "track"},
        {68, 4, "processMode"}, {72, 4, "bufferBytes"},   {76, 4, "channels"},       {80, 4, "bytesPerSample"},
        {84, 4, "offset 84"},   {88, 4, "bufferPosition"}, {92, 4, "playPosition"}, {96, 4, "smptePosition"},
        {100, 8, "offsets 100 to 107"}, {108, 4, "focusWindow"},
    };
    // A field covers its first offset up to, but not including, its end: offset 45 falls in the 40
    // bytes from 20 and is named effectName.
    for (const auto& f : fields)
        if (offset >= f.offset && offset < f.offset + f.size)
            return "offset " + std::to_string(offset) + " (" + f.name + ")";
    return "offset " + std::to_string(offset) + ", past the record's " + std::to_string(recordSize) + " bytes";
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace fxrack
