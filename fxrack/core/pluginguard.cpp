#include "core/pluginguard.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plugincall.h"

namespace fxrack {

namespace {

int crashExit = 3, interruptExit = 130;
// Copied in advance by setOutcomeNote, so the crash path never touches a std::string.
char outcomeNote[1024] = "";
HastyFinish hastyFinish = nullptr;
volatile LONG ending = 0;  // the first path to end the process wins

// A line put together in fixed memory.
struct Line {
    char text[2048];
    size_t length = 0;
    Line() { text[0] = 0; }
    // Text beyond 2047 characters is dropped and the line stays terminated; a null part adds
    // nothing.
    Line& operator<<(const char* part)
    {
        while (part && *part && length + 1 < sizeof text)
            text[length++] = *part++;
        text[length] = 0;
        return *this;
    }
    Line& hex(uint32_t value, int digits)
    {
        char digitsText[12] = "0x";
        // Zero digits asks for as many as the value needs: 0x1A2B stops at 4, since shifting it by
        // 16 bits leaves nothing.
        if (digits == 0)
            for (digits = 1; digits < 8 && (value >> (4 * digits)) != 0; ++digits) {
            }
        for (int i = 0; i < digits; ++i)
            digitsText[2 + i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 15];
        digitsText[2 + digits] = 0;
        return *this << digitsText;
    }
    Line& decimal(long value)
    {
        char digitsText[16];
        int n = 0;
        // Negated as unsigned, because the smallest long has no positive counterpart.
        unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do
            digitsText[n++] = char('0' + v % 10);
        while ((v /= 10) != 0);
        if (value < 0)
            *this << "-";
        char reversed[16];
        for (int i = 0; i < n; ++i)
            reversed[i] = digitsText[n - 1 - i];
        reversed[n] = 0;
        return *this << reversed;
    }
};

// "NAME+0xOFFSET" of the module that holds `address`, and that module's name.
void describeAddress(Line& line, const void* address, char* moduleName, size_t room)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    moduleName[0] = 0;
    // The lookup takes no reference on the module, so there is none to give back.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) ||
        !GetModuleFileNameA(module, path, sizeof path)) {
        // An address in no known module is written bare, and moduleName stays empty, which the
        // caller tests.
        line.hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), 8);
        return;
    }
    const char* base = std::strrchr(path, '\\');
    lstrcpynA(moduleName, base ? base + 1 : path, int(room));
    line << moduleName << "+";
    // The offset from the load address stays the same wherever the module is loaded.
    line.hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module)), 0);
}

// The outputs settled, the line written, the process ended.
[[noreturn]] void endRun(Line& line, int code)
{
    char note[1024];
    lstrcpynA(note, outcomeNote, sizeof note);
    // The clean-up runs before the line is written, because the line ends with the note it may
    // replace.
    if (hastyFinish)
        hastyFinish(note, sizeof note);
    if (note[0])
        line << "; " << note;
    line << "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, DWORD(line.length), &written, nullptr);
    // Unlike a normal exit, this runs no destructors and no DLL detach code, where a broken
    // plug-in could crash or hang again. The loop after it keeps the promise not to return.
    TerminateProcess(GetCurrentProcess(), UINT(code));
    for (;;)
        Sleep(INFINITE);
}

// Only one thread ends the process; any other that gets here waits for it.
void claimEnding()
{
    // The first caller finds 0 and goes on; later ones sleep until the process is gone, so only
    // one line is written.
    if (InterlockedExchange(&ending, 1) != 0)
        for (;;)
            Sleep(INFINITE);
}

// ---- what a library writes to the console, kept for the line that names its end

constexpr size_t consoleRoom = 4096;
char consoleText[consoleRoom];
size_t consoleLength = 0;
volatile LONG consoleBusy = 0;

void keepConsole(const void* data, size_t bytes)
{
    while (InterlockedExchange(&consoleBusy, 1) != 0)
        Sleep(0);
    const auto* from = static_cast<const char*>(data);
    if (bytes >= consoleRoom) {
        from += bytes - consoleRoom;
        bytes = consoleRoom;
    }
    if (consoleLength + bytes > consoleRoom) {
        const size_t drop = consoleLength + bytes - consoleRoom;
        std::memmove(consoleText, consoleText + drop, consoleLength - drop);
        consoleLength -= drop;
    }
    std::memcpy(consoleText + consoleLength, from, bytes);
    consoleLength += bytes;
    InterlockedExchange(&consoleBusy, 0);
}

using Fputs = int(__cdecl*)(const char*, FILE*);
using Fwrite = size_t(__cdecl*)(const void*, size_t, size_t, FILE*);
Fputs systemFputs = nullptr;
Fwrite systemFwrite = nullptr;

bool isConsole(FILE* stream) { return stream == stdout || stream == stderr; }

int __cdecl keptFputs(const char* text, FILE* stream)
{
    if (text && isConsole(stream))
        keepConsole(text, std::strlen(text));
    return systemFputs(text, stream);
}

size_t __cdecl keptFwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    if (data && isConsole(stream) && size != 0 && count <= SIZE_MAX / size)
        keepConsole(data, size * count);
    return systemFwrite(data, size, count, stream);
}

// `text` from `at`, up to `end` (exclusive) or the end of the line, into `out`.
void copyUntil(const char* text, size_t length, size_t at, char end, char* out, size_t room)
{
    size_t n = 0;
    while (at < length && text[at] != end && text[at] != '\n' && text[at] != '\r' && n + 1 < room)
        out[n++] = text[at++];
    out[n] = 0;
}

// Where `needle` last occurs in the text, or `length`.
size_t lastOf(const char* text, size_t length, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (size_t at = length; at >= n; --at)
        if (std::memcmp(text + at - n, needle, n) == 0)
            return at - n;
    return length;
}

// Why an abort() came, from what the terminate handler of GCC's C++ runtime
// wrote just before it.
void abortCause(char* cause, size_t room)
{
    char text[consoleRoom];
    size_t length = 0;
    if (InterlockedExchange(&consoleBusy, 1) == 0) {  // a writer cut off mid-line gives no lock
        length = consoleLength;
        std::memcpy(text, consoleText, length);
        InterlockedExchange(&consoleBusy, 0);
    }
    constexpr char thrown[] = "terminate called after throwing an instance of '";
    constexpr char what[] = "what():  ";
    const size_t at = lastOf(text, length, thrown);
    char type[256], message[1024];
    if (at < length) {
        copyUntil(text, length, at + sizeof thrown - 1, '\'', type, sizeof type);
        const size_t whatAt = lastOf(text, length, what);
        if (whatAt < length && whatAt > at) {
            copyUntil(text, length, whatAt + sizeof what - 1, '\n', message, sizeof message);
            std::snprintf(cause, room, "a C++ exception: %s", message);
        } else {
            std::snprintf(cause, room, "a C++ exception of type %s", type);
        }
    } else if (lastOf(text, length, "terminate called without an active exception") < length) {
        lstrcpynA(cause, "std::terminate, with no exception", int(room));
    } else {
        lstrcpynA(cause, "abort()", int(room));
    }
}

RuntimeEndHandler runtimeEnd = nullptr;

void __cdecl onAbort(int)
{
    const char* module = nullptr;
    const char* call = callInProgress(GetCurrentThreadId(), &module);
    char cause[1280];
    abortCause(cause, sizeof cause);
    runtimeEnd(module, call, cause);
}

// exit() ends the process as a normal end does; only inside a call is it the
// library's doing.
void __cdecl onExit()
{
    const char* module = nullptr;
    const char* call = callInProgress(GetCurrentThreadId(), &module);
    if (call)
        runtimeEnd(module, call, "exit()");
}

bool readable(const void* address, size_t bytes)
{
    MEMORY_BASIC_INFORMATION info;
    const auto* at = static_cast<const uint8_t*>(address);
    while (bytes > 0) {
        if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT ||
            (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) ||
            !(info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)))
            return false;
        const size_t inRegion = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize - at;
        if (inRegion >= bytes)
            return true;
        at += inRegion;
        bytes -= inRegion;
    }
    return true;
}

// A NUL-terminated text at `address` that can be read, copied; else false.
bool copyText(const char* address, char* out, size_t room)
{
    size_t n = 0;
    for (; n + 1 < room; ++n) {
        if (!readable(address + n, 1))
            return false;
        if ((out[n] = address[n]) == 0)
            return true;
    }
    out[n] = 0;
    return true;
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* e)
{
    claimEnding();
    const EXCEPTION_RECORD& record = *e->ExceptionRecord;
    const char* module = nullptr;
    const char* call = callInProgress(GetCurrentThreadId(), &module);
    Line where;
    char faultingModule[MAX_PATH];
    describeAddress(where, record.ExceptionAddress, faultingModule, sizeof faultingModule);
    Line line;
    line << "fxrack: ";
    if (call)
        line << module << " crashed in " << call;
    else
        line << (faultingModule[0] ? faultingModule : "fxrack") << " crashed outside any call of the host";
    line << ": exception ";
    line.hex(record.ExceptionCode, 8);
    char cause[1280];
    if (describeCppException(record, cause, sizeof cause))
        line << " (" << cause << ")";
    line << " at " << where.text;
    endRun(line, crashExit);
}

// A stack pointer off after a call: a host built for __stdcall would go on
// with a broken stack, so the run stops here and says why.
void onCallFault(const CallFault& fault)
{
    // Floating-point faults end nothing here: callThrough has already put the state back.
    if (fault.kind != CallFault::stackPointer)
        return;
    claimEnding();
    Line line;
    line << "fxrack: " << fault.module << ": " << fault.exportName << " ";
    if (fault.stackBytes < 0)
        line << "left ";
    else
        line << "took ";
    // The sign only picks the wording: -8 reads "left 8 bytes".
    line.decimal(fault.stackBytes < 0 ? -fault.stackBytes : fault.stackBytes);
    line << (fault.stackBytes < 0 ? " bytes of arguments on the stack (it is not __stdcall)"
                                  : " bytes too many off the stack (it is not __stdcall)");
    endRun(line, crashExit);
}

void onRuntimeEnd(const char* module, const char* call, const char* cause)
{
    claimEnding();
    Line line;
    line << "fxrack: ";
    if (call)
        line << module << ": " << call << " ended the process (" << cause << ")";
    else
        line << "the process ended outside any call of the host (" << cause << ")";
    endRun(line, crashExit);
}

}  // namespace

void catchRuntimeEnds(RuntimeEndHandler handler)
{
    static bool registered = false;
    runtimeEnd = handler;
    if (registered)
        return;
    registered = true;
    std::signal(SIGABRT, onAbort);
    std::atexit(onExit);
}

void keepConsoleTextOf(HMODULE module)
{
    HMODULE crt = GetModuleHandleA("msvcrt.dll");
    if (!module || !crt)
        return;
    systemFputs = reinterpret_cast<Fputs>(reinterpret_cast<void*>(GetProcAddress(crt, "fputs")));
    systemFwrite = reinterpret_cast<Fwrite>(reinterpret_cast<void*>(GetProcAddress(crt, "fwrite")));
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (nt->Signature != IMAGE_NT_SIGNATURE || dir.VirtualAddress == 0)
        return;
    // The library's calls of msvcrt's fputs and fwrite go through the import
    // table: its entries for them are pointed at the keeping versions.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0)
            continue;
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); thunk->u1.Function; ++thunk) {
            const auto bound = reinterpret_cast<void*>(thunk->u1.Function);
            void* kept = bound == reinterpret_cast<void*>(systemFputs)    ? reinterpret_cast<void*>(keptFputs)
                         : bound == reinterpret_cast<void*>(systemFwrite) ? reinterpret_cast<void*>(keptFwrite)
                                                                          : nullptr;
            DWORD former = 0;
            if (kept && VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &former)) {
                thunk->u1.Function = static_cast<DWORD>(reinterpret_cast<uintptr_t>(kept));
                VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, former, &former);
            }
        }
    }
}

bool describeCppException(const EXCEPTION_RECORD& record, char* text, size_t room)
{
    // MSVC's throw: the object and its ThrowInfo, whose catchable types name
    // every class the object can be caught as.
    constexpr DWORD cppException = 0xE06D7363;
    if (record.ExceptionCode != cppException || record.NumberParameters < 3)
        return false;
    struct TypeDescriptor {
        const void* vtable;
        void* spare;
        char name[1];
    };
    struct CatchableType {
        DWORD properties;
        const TypeDescriptor* type;
        int memberDisplacement, vbtableDisplacement, displacementWithin;
        int size;
        const void* copy;
    };
    struct CatchableTypes {
        int count;
        const CatchableType* types[1];
    };
    struct ThrowInfo {
        DWORD attributes;
        const void *unwind, *forwardCompat;
        const CatchableTypes* catchable;
    };
    const auto* object = reinterpret_cast<const uint8_t*>(record.ExceptionInformation[1]);
    const auto* info = reinterpret_cast<const ThrowInfo*>(record.ExceptionInformation[2]);
    lstrcpynA(text, "a C++ exception", int(room));
    if (!readable(info, sizeof *info) || !readable(info->catchable, sizeof(int)))
        return true;
    const CatchableTypes* types = info->catchable;
    for (int i = 0; i < types->count && i < 64; ++i) {
        if (!readable(&types->types[i], sizeof(void*)) || !readable(types->types[i], sizeof(CatchableType)))
            return true;
        const CatchableType* t = types->types[i];
        char name[128];
        if (!readable(t->type, sizeof(TypeDescriptor)) || !copyText(t->type->name, name, sizeof name) ||
            std::strcmp(name, ".?AVexception@std@@") != 0)
            continue;
        // std::exception holds its text's address after its table pointer.
        const uint8_t* base = object + t->memberDisplacement;
        const char* what = nullptr;
        char message[1024];
        if (readable(base, 2 * sizeof(void*)) && (std::memcpy(&what, base + sizeof(void*), sizeof what), what) &&
            copyText(what, message, sizeof message))
            std::snprintf(text, room, "a C++ exception: %s", message);
        return true;
    }
    return true;
}

void guardPluginRuns(int crashCode, int interruptCode)
{
    crashExit = crashCode;
    interruptExit = interruptCode;
    // Neither Wine's debugger nor a system dialog waits for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    setCallFaultHandler(onCallFault);
    catchRuntimeEnds(onRuntimeEnd);
}

void setOutcomeNote(const std::string& note) { lstrcpynA(outcomeNote, note.c_str(), sizeof outcomeNote); }

void setHastyFinish(HastyFinish finish) { hastyFinish = finish; }

void endInterrupted()
{
    claimEnding();
    Line line;
    line << "fxrack: interrupted";
    endRun(line, interruptExit);
}

void stopUnlessPluginStuck()
{
    // Fifty polls of 20 ms make about a second; one poll that finds no call running is enough to
    // return.
    for (int waited = 0; waited < 1000; waited += 20) {
        if (!anyCallInProgress())
            return;
        Sleep(20);
    }
    // The call may have come back during the last sleep.
    const DWORD stuck = threadInCall(0);
    if (!stuck)
        return;
    claimEnding();
    const char* module = nullptr;
    const char* call = callInProgress(stuck, &module);
    Line line;
    // The call can also return between the two lookups, which leaves both pointers null; hence the
    // substitute words.
    line << "fxrack: interrupted; " << (module ? module : "the plug-in") << " did not return from "
         << (call ? call : "a call");
    endRun(line, interruptExit);
}

}  // namespace fxrack
