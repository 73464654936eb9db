// Every call into a loaded plug-in goes through a trampoline of fxrack's own:
// it notes which export each thread is in (for a crash report, an interrupt
// and host messages from other threads), restores the stack pointer that an
// export declared with the wrong calling convention leaves behind, and on
// request compares the x87 control word and MXCSR before and after.
#pragma once

#include <windows.h>

#include <cstdint>

#include "fxhostinfo.h"

namespace fxrack {

struct PluginExports;

// What a call left wrong. `export` is the export's name; `module` the
// plug-in's file name.
struct CallFault {
    enum Kind { stackPointer, x87ControlWord, mxcsr } kind;
    const char* exportName;
    const char* module;
    int32_t stackBytes;      // stackPointer: bytes left on the stack (negative) or taken off it
    uint32_t before, after;  // x87ControlWord, mxcsr
};

// Called on the calling thread after a call that left something wrong. The
// floating-point state is put back as it was either way; without a handler
// the first stack fault ends the process (see pluginguard.h).
using CallFaultHandler = void (*)(const CallFault& fault);
void setCallFaultHandler(CallFaultHandler handler);
// Whether the floating-point control state is compared around each call.
void watchFloatingPointState(bool watch);

// Replaces the exports with trampolines bound to this copy of the library;
// false when every trampoline is taken (the exports then stay direct).
bool routeCalls(PluginExports* exports, HMODULE module);
// Gives the trampolines of `exports` back.
void releaseCalls(const PluginExports* exports);

// The export thread `thread` is in, or null; the module's file name too.
const char* callInProgress(DWORD thread, const char** module = nullptr);
// Some thread other than `except` is inside an export: its id, else 0.
DWORD threadInCall(DWORD except);
// Whether any thread is inside an export now.
bool anyCallInProgress();

// A thread inside an export, as a watchdog sees it.
struct CallInProgress {
    DWORD thread;
    const char* exportName;
    const char* module;
    ULONGLONG since;           // GetTickCount64() when the outermost call began
    const FXHostInfo* record;  // the record the library's FXInit was given, or null
};
// The calls in progress now, at most `room` of them; how many.
int callsInProgress(CallInProgress* calls, int room);

// An export that is no longer called (it hung once): a call of it on the
// thread that barred it throws CallBarred, on any other thread, or while an
// exception unwinds, it returns 0 unheard. `barredCallsRefused` counts both.
struct CallBarred {
    const char* exportName;
};
void barCall(const char* exportName);
long barredCallsRefused(const char** lastExport = nullptr);

}  // namespace fxrack
