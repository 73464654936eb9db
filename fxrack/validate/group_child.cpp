// The child's side of fxrack validate: one group of checks run in this
// process, each result written as a line to a file the parent reads, and a
// crash reported as the line that ends the file.
#include "validate/validate.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "core/hostlib.h"
#include "core/loader.h"
#include "core/plugincall.h"
#include "core/pluginguard.h"
#include "validate/checks.h"
#include "validate/guarded_buffer.h"
#include "validate/stallwatch.h"
#include "validate/validate_command.h"

namespace fxrack {

namespace {

HANDLE reportFile = INVALID_HANDLE_VALUE;

void reportLine(std::string line)
{
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    DWORD written = 0;
    WriteFile(reportFile, line.data(), DWORD(line.size()), &written, nullptr);
}

// Names the module and offset of the faulting instruction, then ends the
// process with the exception code as its exit code.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* e)
{
    if (continueAfterGuardFault(*e->ExceptionRecord))
        return EXCEPTION_CONTINUE_EXECUTION;
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    const auto address = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
    std::string where;
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(address), &module)) {
        const std::string path = modulePath(module);
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%x", unsigned(address - reinterpret_cast<uintptr_t>(module)));
        where = path.substr(path.find_last_of('\\') + 1) + offset;
    }
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%08X", unsigned(code));
    const char* call = callInProgress(GetCurrentThreadId());
    reportLine(std::string("crash\t") + code_text + "\t" + where + "\t" + (call ? call : ""));
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// What the call trampolines saw, each kind of fault of each export told once,
// by the check that met it first.
std::vector<std::string> callFaults, callFaultKinds;

std::string x87Text(uint16_t word)
{
    static const char* const precision[] = {"24-bit precision", "reserved precision", "53-bit precision",
                                            "64-bit precision"};
    static const char* const rounding[] = {"rounding to nearest", "rounding down", "rounding up",
                                           "rounding toward zero"};
    std::string text = std::string(precision[(word >> 8) & 3]) + ", " + rounding[(word >> 10) & 3];
    if ((word & 0x3f) != 0x3f)
        text += ", exceptions unmasked";
    return text;
}

std::string mxcsrText(uint32_t value)
{
    static const char* const rounding[] = {"rounding to nearest", "rounding down", "rounding up",
                                           "rounding toward zero"};
    std::string text;
    if (value & 0x8000)
        text += "flush to zero, ";
    if (value & 0x40)
        text += "denormals are zero, ";
    text += rounding[(value >> 13) & 3];
    if ((value & 0x1f80) != 0x1f80)
        text += ", exceptions unmasked";
    return text;
}

void recordCallFault(const CallFault& f)
{
    const std::string kind = std::string(f.exportName) + " " + std::to_string(int(f.kind));
    if (std::find(callFaultKinds.begin(), callFaultKinds.end(), kind) != callFaultKinds.end())
        return;
    callFaultKinds.push_back(kind);
    char text[256];
    switch (f.kind) {
    case CallFault::stackPointer:
        std::snprintf(text, sizeof text, "%s %s %d bytes %s the stack (it is not __stdcall)", f.exportName,
                      f.stackBytes < 0 ? "left" : "took", f.stackBytes < 0 ? -f.stackBytes : f.stackBytes,
                      f.stackBytes < 0 ? "of arguments on" : "too many off");
        break;
    case CallFault::x87ControlWord:
        std::snprintf(text, sizeof text, "%s changed the x87 control word from 0x%04X to 0x%04X (%s) and left it so",
                      f.exportName, f.before, f.after, x87Text(uint16_t(f.after)).c_str());
        break;
    case CallFault::mxcsr:
        std::snprintf(text, sizeof text, "%s changed MXCSR from 0x%04X to 0x%04X (%s) and left it so", f.exportName,
                      f.before, f.after, mxcsrText(f.after).c_str());
        break;
    }
    callFaults.push_back(text);
}

double secondsNow()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

bool canMakeWindows()
{
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe)
        DestroyWindow(probe);
    return probe != nullptr;
}

// The library's runtime ended the process inside a call (see pluginguard.h).
void reportRuntimeEnd(const char*, const char* call, const char* cause)
{
    reportLine(std::string("ended\t") + (call ? call : "") + "\t" + cause);
    TerminateProcess(GetCurrentProcess(), exitPluginFailed);
}

void reportStall(const std::string& calls, const std::string& diagnosis)
{
    reportLine("stall\t" + calls + "\t" + diagnosis);
}

}  // namespace

int runValidateGroup(int argc, char** argv)
{
    std::vector<std::string> positional;
    Options o;
    std::string why, unusedJson;
    double unusedTimeout = 0, stall = defaultStall;
    std::vector<std::string> unusedGroups;
    // GROUP PLUGIN REPORT FIRST-CHECK BARRED-CALLS SECONDS
    if (!parseCommon(argc, argv, &o, &positional, &unusedJson, &unusedTimeout, &stall, &unusedGroups, &why) ||
        positional.size() != 6)
        return refuse(std::string(validateGroupCommand) + ": GROUP PLUGIN REPORT FIRST BARRED SECONDS expected");
    const Group* group = groupNamed(positional[0]);
    if (!group)
        return refuse(positional[0] + ": no such group of checks");
    o.plugin = positional[1];
    const int first = std::atoi(positional[3].c_str());
    for (size_t start = 0, comma; start < positional[4].size(); start = comma + 1) {
        comma = std::min(positional[4].find(',', start), positional[4].size());
        if (comma > start && positional[4] != "-")
            barCall(positional[4].substr(start, comma - start).c_str());
    }
    const double seconds = std::atof(positional[5].c_str());
    reportFile = CreateFileW(widePath(positional[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (reportFile == INVALID_HANDLE_VALUE)
        return refuse(positional[2] + ": cannot write the report");
    SetErrorMode(quietErrors);
    SetUnhandledExceptionFilter(reportCrash);
    catchRuntimeEnds(reportRuntimeEnd);
    watchForStalls(stall, GetTickCount64() + ULONGLONG(seconds * 1000), reportStall);
    // The host's floating-point state and stack are the host's: every call
    // is watched, and what it changed is put back.
    setCallFaultHandler(recordCallFault);
    watchFloatingPointState(true);

    if (group->needsDisplay && !canMakeWindows()) {
        reportLine(std::string("fail\t") + group->name + "\tcannot create a window (is there a display?)");
        reportLine("end");
        return 0;
    }
    if (std::strcmp(group->name, exportsGroup.name) != 0) {  // the exports group says what is missing
        Plugin plugin;
        if (!plugin.load(o.plugin, &why)) {
            reportLine(std::string("fail\t") + group->name + "\t" + why);
            reportLine("end");
            return 0;
        }
    }
    for (int i = std::max(first, 0); i < group->count; ++i) {
        const Check& check = group->checks[i];
        reportLine(std::string("begin\t") + check.name);
        const size_t faultsBefore = callFaults.size();
        const long refusedBefore = barredCallsRefused();
        const double began = secondsNow();
        Verdict v;
        // A check that needs a call that hung is skipped: the call throws
        // where the check calls it, and is refused where a worker calls it.
        try {
            v = check.run(o, check.variant);
        } catch (const CallBarred& barred) {
            v = skip(barred.exportName);
        }
        const char* refused = nullptr;
        if (barredCallsRefused(&refused) != refusedBefore && v.outcome != Outcome::skip)
            v = skip(refused);
        const double seconds = secondsNow() - began;
        if (callFaults.size() > faultsBefore) {
            std::string faults;
            for (size_t f = faultsBefore; f < callFaults.size(); ++f)
                faults += (faults.empty() ? "" : "; ") + callFaults[f];
            v = Verdict{Outcome::fail, faults};
        }
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", seconds);
        reportLine(std::string(outcomeName(v.outcome)) + "\t" + check.name + "\t" + v.detail + "\t" + time);
    }
    reportLine("end");
    CloseHandle(reportFile);
    return 0;
}

}  // namespace fxrack
