/*
 * Loads the library, gives it a host record and takes both down again. start() loads, describes
 * the host and calls FXInit, while load() stops before FXInit for a caller that wants to make that
 * call itself. The record lies in recordRoom between two runs of pattern bytes, and info points
 * into that vector, so it must not be resized. The initialised flag decides whether shutDown()
 * calls into the library at all.
 */
#include "validate/instance.h"

#include <tlhelp32.h>

#include <cstring>

#include "validate/guarded_buffer.h"

namespace fxrack {

namespace {

// A grey ramp, as a host with a 256-colour display would hand over.
const LOGPALETTE* hostPalette()
{
    // LOGPALETTE ends with one entry, so 255 more behind it make 256. Being static, the palette
    // outlives each record that holds its address.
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
    // One brush serves all instances and is kept until the process ends.
    static HBRUSH brush = CreateSolidBrush(RGB(192, 192, 192));
    return brush;
}

// The record holds handles and addresses in 32 bits, which loses nothing in a 32-bit process.
uint32_t handleValue(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

// Tells a thread's origin by its start address: it counts when that address lies inside `module`.
// A thread started at a function of another DLL is left alone, even if the library asked for it.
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
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot lists the threads of the whole system; the calling thread is left out so
        // that it does not end itself.
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_TERMINATE | SYNCHRONIZE, FALSE,
                                   entry.th32ThreadID);
        void* start = nullptr;
        HMODULE from = nullptr;
        // A status of 0 means the query worked. The module lookup adds no reference, so the
        // library can still be unloaded, and a wait of 0 that times out shows a thread still
        // running.
        if (thread && query(thread, startAddressClass, &start, sizeof start, nullptr) == 0 && start &&
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(start), &from) &&
            from == module && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
            TerminateThread(thread, 1);
            // TerminateThread returns before the thread is gone, so this gives it up to a second
            // before the library may be unloaded.
            WaitForSingleObject(thread, 1000);
            ++ended;
        }
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return ended;
}


Instance::TempFile::~TempFile()
{
    // Empty when no copy was asked for or the copying failed.
    if (!path.empty())
        DeleteFileW(widePath(path).c_str());
}

Instance::Instance() : recordRoom(recordGuard + recordSize + recordGuard)
{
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
    // Comes first so that the library can end its own threads; what still runs afterwards is ended
    // by force.
    shutDown();
    endThreadsOf(plugin.module);
}

bool Instance::load(const std::string& path, bool fresh, std::string* why)
{
    std::string file = path;
    if (fresh) {
        static int copies = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Process number and counter keep the names apart between processes and instances: the
        // second copy in process 1234 is fxvalidate-1234-2.dll. Windows would hand back the module
        // already loaded for a path it knows.
        copy.path = utf8Text(temp) + "fxvalidate-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++copies) + ".dll";
        if (!CopyFileW(widePath(path).c_str(), widePath(copy.path).c_str(), FALSE)) {
            *why = "cannot copy the library to " + copy.path;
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
    describeHost(host, focus);
    // A null name still counts as started; judging it is left to the caller.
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
    if (!initialised)
        return;
    plugin.fx.FXCloseSetup();
    plugin.fx.FXShutDown();
    initialised = false;
}

int Instance::reserve()
{
    // The slot comes back through the record. A library that writes nothing leaves the former
    // number there, which this cannot tell from a new one.
    plugin.fx.FXGetNextParams();
    return info->slot;
}

uint32_t Instance::send(std::vector<uint8_t>* block) const
{
    // Zeroed, so bytes the library leaves out are the same in two blocks. The vector keeps its
    // full size; the return value is the length used.
    block->assign(blockBufferSize, 0);
    return plugin.fx.FXSendParams(block->data());
}

void Instance::receive(const std::vector<uint8_t>& block) const
{
    // Passes the vector's whole size, so a caller that wants the length send() returned must
    // resize the block first.
    plugin.fx.FXReceiveParams(block.data(), static_cast<int32_t>(block.size()));
}

}  // namespace fxrack
