#include "core/pluginguard.h"

#include <windows.h>

#include <cstring>

#include "core/plugincall.h"

namespace fxrack {

namespace {

int crashExit = 3, interruptExit = 130;
char outcomeNote[1024] = "";
HastyFinish hastyFinish = nullptr;
volatile LONG ending = 0;  // the first path to end the process wins

// A line put together in fixed memory.
struct Line {
    char text[2048];
    size_t length = 0;
    Line() { text[0] = 0; }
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
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) ||
        !GetModuleFileNameA(module, path, sizeof path)) {
        line.hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), 8);
        return;
    }
    const char* base = std::strrchr(path, '\\');
    lstrcpynA(moduleName, base ? base + 1 : path, int(room));
    line << moduleName << "+";
    line.hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module)), 0);
}

// The outputs settled, the line written, the process ended.
[[noreturn]] void endRun(Line& line, int code)
{
    char note[1024];
    lstrcpynA(note, outcomeNote, sizeof note);
    if (hastyFinish)
        hastyFinish(note, sizeof note);
    if (note[0])
        line << "; " << note;
    line << "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, DWORD(line.length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(code));
    for (;;)
        Sleep(INFINITE);
}

// Only one thread ends the process; any other that gets here waits for it.
void claimEnding()
{
    if (InterlockedExchange(&ending, 1) != 0)
        for (;;)
            Sleep(INFINITE);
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
    line << " at " << where.text;
    endRun(line, crashExit);
}

// A stack pointer off after a call: a host built for __stdcall would go on
// with a broken stack, so the run stops here and says why.
void onCallFault(const CallFault& fault)
{
    if (fault.kind != CallFault::stackPointer)
        return;
    claimEnding();
    Line line;
    line << "fxrack: " << fault.module << ": " << fault.exportName << " ";
    if (fault.stackBytes < 0)
        line << "left ";
    else
        line << "took ";
    line.decimal(fault.stackBytes < 0 ? -fault.stackBytes : fault.stackBytes);
    line << (fault.stackBytes < 0 ? " bytes of arguments on the stack (it is not __stdcall)"
                                  : " bytes too many off the stack (it is not __stdcall)");
    endRun(line, crashExit);
}

}  // namespace

void guardPluginRuns(int crashCode, int interruptCode)
{
    crashExit = crashCode;
    interruptExit = interruptCode;
    // Neither Wine's debugger nor a system dialog waits for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    setCallFaultHandler(onCallFault);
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
    for (int waited = 0; waited < 1000; waited += 20) {
        if (!anyCallInProgress())
            return;
        Sleep(20);
    }
    const DWORD stuck = threadInCall(0);
    if (!stuck)
        return;
    claimEnding();
    const char* module = nullptr;
    const char* call = callInProgress(stuck, &module);
    Line line;
    line << "fxrack: interrupted; " << (module ? module : "the plug-in") << " did not return from "
         << (call ? call : "a call");
    endRun(line, interruptExit);
}

}  // namespace fxrack
