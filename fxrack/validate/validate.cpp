#include "validate.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/loader.h"
#include "core/options.h"
#include "core/report.h"
#include "hostlib.h"
#include "plugincall.h"
#include "pluginguard.h"
#include "checks.h"
#include "stallwatch.h"
#include "support.h"

using namespace validate;

namespace validate {

const Group* groups(int* count)
{
    static const Group all[] = {exportsGroup,    initGroup,    slotsGroup,   blockGroup,
                                processingGroup, threadsGroup, windowGroup,  speedGroup};
    *count = int(sizeof all / sizeof all[0]);
    return all;
}

const Group* groupNamed(const std::string& name)
{
    int count = 0;
    const Group* all = groups(&count);
    for (int i = 0; i < count; ++i)
        if (name == all[i].name)
            return &all[i];
    return nullptr;
}

}  // namespace validate

namespace {

int refuse(const std::string& message) { return fxrack::fail(message, fxrack::exitBadInput); }

const char* outcomeName(Outcome o)
{
    return o == Outcome::pass ? "pass" : o == Outcome::fail ? "fail" : o == Outcome::warn ? "warn" : "skip";
}

// A crash or a plug-in that calls exit() must not cost the parent its view
// of what ran: and no system dialog may wait for a user.
constexpr UINT quietErrors = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

// ---- the child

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
        const std::string path = fxrack::modulePath(module);
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%x", unsigned(address - reinterpret_cast<uintptr_t>(module)));
        where = path.substr(path.find_last_of('\\') + 1) + offset;
    }
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%08X", unsigned(code));
    const char* call = fxhost::callInProgress(GetCurrentThreadId());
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

void recordCallFault(const fxhost::CallFault& f)
{
    const std::string kind = std::string(f.exportName) + " " + std::to_string(int(f.kind));
    if (std::find(callFaultKinds.begin(), callFaultKinds.end(), kind) != callFaultKinds.end())
        return;
    callFaultKinds.push_back(kind);
    char text[256];
    switch (f.kind) {
    case fxhost::CallFault::stackPointer:
        std::snprintf(text, sizeof text, "%s %s %d bytes %s the stack (it is not __stdcall)", f.exportName,
                      f.stackBytes < 0 ? "left" : "took", f.stackBytes < 0 ? -f.stackBytes : f.stackBytes,
                      f.stackBytes < 0 ? "of arguments on" : "too many off");
        break;
    case fxhost::CallFault::x87ControlWord:
        std::snprintf(text, sizeof text, "%s changed the x87 control word from 0x%04X to 0x%04X (%s) and left it so",
                      f.exportName, f.before, f.after, x87Text(uint16_t(f.after)).c_str());
        break;
    case fxhost::CallFault::mxcsr:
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

constexpr double quickTimeout = 28, fullTimeout = 72;  // eight groups within 4 and 10 minutes
constexpr double defaultStall = 10;

constexpr fxrack::OptionRow validateOptions[] = {
    {"--quick", nullptr, "shorter random-block, window and speed runs"},
    {"--only", "GROUP[,GROUP]", "only these groups: exports, init, slots, block, processing, threads, window, speed"},
    {"--json", "REPORT.json", "also write the results as JSON, with each check's seconds"},
    {"--min-speed", "FACTOR", "the real-time factor under which the speed checks warn, 0 to 1000000 (1)"},
    {"--timeout", "SECONDS", "the longest a group may take, 1 to 86400 (28 quick, 72)"},
    {"--stall", "SECONDS",
     "the longest one call may take before it is diagnosed and the group goes on without it, 0.5 to 86400 "
     "(10; at most three quarters of the timeout)"},
};

// The groups `list` names ("init,threads"); false with the reason.
bool takeGroups(const std::string& list, std::vector<std::string>* only, std::string* why)
{
    for (size_t start = 0, comma; start <= list.size(); start = comma + 1) {
        comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (!groupNamed(name)) {
            int count = 0;
            const Group* all = groups(&count);
            std::string names;
            for (int g = 0; g < count; ++g)
                names += std::string(g ? ", " : "") + all[g].name;
            *why = "no group \"" + name + "\" (the groups: " + names + ")";
            return false;
        }
        only->push_back(name);
    }
    return true;
}

bool parseCommon(int argc, char** argv, Options* o, std::vector<std::string>* positional, std::string* jsonPath,
                 double* timeout, double* stall, std::vector<std::string>* only, std::string* why)
{
    fxrack::CommandLine line("validate", argc, argv, validateOptions);
    while (line.next()) {
        if (line.positional())
            positional->push_back(line.text());
        else if (line.is("--quick"))
            o->quick = true;
        else if (line.is("--min-speed"))
            line.number(0, 1e6, &o->minSpeed);
        else if (line.is("--timeout"))
            line.number(1, 86400, timeout);
        else if (line.is("--stall"))
            line.number(0.5, 86400, stall);
        else if (line.is("--only") && !takeGroups(line.text(), only, why))
            line.refuse(*why);
        else if (line.is("--json"))
            *jsonPath = line.text();
    }
    *why = line.error();
    return line.ok();
}

}  // namespace

const fxrack::OptionTable validateOptionTable = fxrack::optionTable(validateOptions);

namespace {

// The library's runtime ended the process inside a call (see pluginguard.h).
void reportRuntimeEnd(const char*, const char* call, const char* cause)
{
    reportLine(std::string("ended\t") + (call ? call : "") + "\t" + cause);
    TerminateProcess(GetCurrentProcess(), fxrack::exitPluginFailed);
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
            fxhost::barCall(positional[4].substr(start, comma - start).c_str());
    }
    const double seconds = std::atof(positional[5].c_str());
    reportFile = CreateFileW(fxhost::widePath(positional[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (reportFile == INVALID_HANDLE_VALUE)
        return refuse(positional[2] + ": cannot write the report");
    SetErrorMode(quietErrors);
    SetUnhandledExceptionFilter(reportCrash);
    fxhost::catchRuntimeEnds(reportRuntimeEnd);
    watchForStalls(stall, GetTickCount64() + ULONGLONG(seconds * 1000), reportStall);
    // The host's floating-point state and stack are the host's: every call
    // is watched, and what it changed is put back.
    fxhost::setCallFaultHandler(recordCallFault);
    fxhost::watchFloatingPointState(true);

    if (group->needsDisplay && !canMakeWindows()) {
        reportLine(std::string("fail\t") + group->name + "\tcannot create a window (is there a display?)");
        reportLine("end");
        return 0;
    }
    if (std::strcmp(group->name, exportsGroup.name) != 0) {  // the exports group says what is missing
        fxhost::Plugin plugin;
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
        const long refusedBefore = fxhost::barredCallsRefused();
        const double began = secondsNow();
        Verdict v;
        // A check that needs a call that hung is skipped: the call throws
        // where the check calls it, and is refused where a worker calls it.
        try {
            v = check.run(o, check.variant);
        } catch (const fxhost::CallBarred& barred) {
            v = skip(barred.exportName);
        }
        const char* refused = nullptr;
        if (fxhost::barredCallsRefused(&refused) != refusedBefore && v.outcome != Outcome::skip)
            v = skip(refused);
        const double seconds = secondsNow() - began;
        if (callFaults.size() > faultsBefore) {
            std::string faults;
            for (size_t f = faultsBefore; f < callFaults.size(); ++f)
                faults += (faults.empty() ? "" : "; ") + callFaults[f];
            v = fail(faults);
        }
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", seconds);
        reportLine(std::string(outcomeName(v.outcome)) + "\t" + check.name + "\t" + v.detail + "\t" + time);
    }
    reportLine("end");
    CloseHandle(reportFile);
    return 0;
}

// ---- the parent

namespace {

struct Result {
    std::string group, check;
    Outcome outcome;
    std::string detail;
    double seconds;
};

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string quoted(const std::string& argument) { return "\"" + argument + "\""; }

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The copies of the library a child loaded (Instance::load), left behind
// when it crashed or was stopped.
void removeLibraryCopies(const std::wstring& folder, DWORD child)
{
    const std::wstring pattern = L"fxvalidate-" + std::to_wstring(child) + L"-*.dll";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileW((folder + found.cFileName).c_str());
    while (FindNextFileW(search, &found));
    FindClose(search);
}

// A temporary file the child inherits as a standard handle; what it holds
// afterwards, less the lines the platform itself writes there.
struct ConsoleFile {
    HANDLE handle = nullptr;
    char path[MAX_PATH] = "";
    ConsoleFile()
    {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        if (!GetTempFileNameA(folder, "fxo", 0, path))
            return;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            handle = nullptr;
    }
    ~ConsoleFile()
    {
        if (handle)
            CloseHandle(handle);
        DeleteFileA(path);
    }
    ConsoleFile(const ConsoleFile&) = delete;
    ConsoleFile& operator=(const ConsoleFile&) = delete;
    std::string text() const
    {
        std::string all, kept;
        char chunk[4096];
        DWORD got = 0;
        LARGE_INTEGER start{};
        if (!handle || !SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
            return "";
        while (all.size() < 1 << 20 && ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
            all.append(chunk, got);
        for (size_t at = 0; at < all.size();) {
            const size_t end = std::min(all.find('\n', at), all.size());
            const std::string line = all.substr(at, end - at);
            if (!fromThePlatform(line))
                kept += line + (end < all.size() ? "\n" : "");
            at = end + 1;
        }
        return kept;
    }
    // Wine's diagnostics ("0024:fixme:...", "err:...") and the sound system's.
    static bool fromThePlatform(const std::string& line)
    {
        const size_t colon = line.find(':');
        const std::string channel = colon == 4 ? line.substr(5) : line;
        for (const char* prefix : {"fixme:", "err:", "warn:", "trace:", "ALSA lib "})
            if (channel.rfind(prefix, 0) == 0)
                return true;
        return line.empty();
    }
};

// The exports that hung, each with the check it hung in; later checks that
// need one are skipped, in every group.
struct HungCalls {
    std::vector<std::pair<std::string, std::string>> calls;
    std::string list() const
    {
        std::string names;
        for (const auto& c : calls)
            names += (names.empty() ? "" : ",") + c.first;
        return names.empty() ? "-" : names;
    }
    std::string whereHung(const std::string& call) const
    {
        for (const auto& c : calls)
            if (c.first == call)
                return c.second;
        return "an earlier check";
    }
};

// One group in child processes: its results as they arrive, and a crash, a
// hang, a stall or an early exit as a failure of the check that was running.
// After a stall the rest of the group runs in a new child, without the call
// that stalled.
class GroupRun {
public:
    GroupRun(const Group& group, std::vector<Result>* results, HungCalls* hung)
        : group_(group), results_(results), hung_(hung)
    {
    }

    bool run(const std::string& self, const Options& o, double timeout, double stall, std::string* why)
    {
        const ULONGLONG groupEnd = GetTickCount64() + ULONGLONG(timeout * 1000);
        for (int first = 0;;) {
            const double left = double(groupEnd - std::min(groupEnd, GetTickCount64())) / 1000;
            const int stalledAt = runChild(self, o, first, timeout, left, std::min(stall, 0.75 * timeout), why);
            if (stalledAt < 0)
                return stalledAt == -1;
            first = stalledAt + 1;
            if (first >= group_.count)
                return true;
            if (GetTickCount64() >= groupEnd) {
                add(Outcome::fail, group_.checks[first].name,
                    "the group's " + std::to_string(int(timeout)) + " s were up; the rest of the group did not run", 0);
                return true;
            }
        }
    }

    bool interrupted_ = false;  // Ctrl-C: the child was stopped

private:
    // One child from check `first`: -1 when the group is done (or the child
    // could not start: -2), else the index of the check a call stalled in.
    int runChild(const std::string& self, const Options& o, int first, double timeout, double left, double stall,
                 std::string* why)
    {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        if (!GetTempFileNameW(folder, L"fxv", 0, path)) {
            *why = fxhost::utf8Text(folder) + ": cannot make a temporary file";
            return -2;
        }
        const std::string report = fxhost::utf8Text(path);
        HANDLE reading = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        // The child has a second less than is left, to say what it was doing.
        const double childSeconds = std::max(0.5, left - 1);
        std::string command = quoted(self) + " " + validateGroupCommand + " " + group_.name + " " +
                              quoted(o.plugin) + " " + quoted(report) + " " + std::to_string(first) + " " +
                              hung_->list() + " " + std::to_string(childSeconds) + " --min-speed " +
                              std::to_string(o.minSpeed) + " --stall " + std::to_string(stall) +
                              (o.quick ? " --quick" : "");
        std::wstring line = fxhost::widePath(command);
        // The child's standard output and error go to files of their own: a
        // library has no business writing to its host's console. (Files, not
        // pipes: a Wine service that the child's first window starts inherits
        // them and would hold a pipe open.)
        ConsoleFile out, err;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out.handle;
        startup.hStdError = err.handle;
        PROCESS_INFORMATION process{};
        if (reading == INVALID_HANDLE_VALUE || !out.handle || !err.handle ||
            !CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            if (reading != INVALID_HANDLE_VALUE)
                CloseHandle(reading);
            DeleteFileW(path);
            *why = self + ": cannot start a child process";
            return -2;
        }
        child_ = Child{};
        // The child's own watchdog speaks first; this is for a child that cannot.
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG((left + 3) * 1000);
        bool exited = false, timedOut = false;
        while (!exited && !timedOut && !interrupted_) {
            exited = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
            readLines(reading);
            timedOut = !exited && GetTickCount64() > deadline;
            interrupted_ = fxhost::interruptedByUser();
        }
        if (timedOut || interrupted_ || !child_.stallCalls.empty()) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        readLines(reading);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(reading);
        DeleteFileW(path);
        removeLibraryCopies(folder, process.dwProcessId);

        if (interrupted_)
            return -1;
        int stalledAt = -1;
        if (!child_.stallCalls.empty()) {
            for (int i = 0; i < group_.count; ++i)
                if (child_.running == group_.checks[i].name)
                    stalledAt = i;
            for (size_t start = 0, comma; start < child_.stallCalls.size(); start = comma + 1) {
                comma = std::min(child_.stallCalls.find(',', start), child_.stallCalls.size());
                hung_->calls.push_back({child_.stallCalls.substr(start, comma - start),
                                        child_.running.empty() ? group_.name : child_.running});
            }
            unfinished(child_.stallText, stalledAt >= 0 && stalledAt + 1 < group_.count);
        } else if (timedOut)
            unfinished("no answer within " + std::to_string(int(timeout)) + " s", false);
        else if (!child_.endedText.empty())
            unfinished(child_.endedText, false);
        else if (!child_.crashCode.empty())
            unfinished("crashed with exception " + child_.crashCode +
                           (child_.crashWhere.empty() ? "" : " at " + child_.crashWhere),
                       false);
        else if (code >= 0xC0000000u) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", unsigned(code));
            unfinished(std::string("crashed with exception ") + text, false);
        } else if (!child_.ended)
            unfinished("the process ended with exit code " + std::to_string(code) + " before the group finished",
                       false);
        const std::string written = out.text() + err.text();
        if (!written.empty()) {
            const std::string firstLine = written.substr(0, std::min<size_t>(written.find('\n'), 60));
            add(Outcome::fail, std::string(group_.name) + ".console",
                "the library wrote " + std::to_string(written.size()) + " bytes to the host's console, the first \"" +
                    firstLine + "\"",
                0);
        }
        return stalledAt;
    }

    void readLines(HANDLE file)
    {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
            child_.pending.append(chunk, got);
        for (size_t end; (end = child_.pending.find('\n')) != std::string::npos;) {
            handle(splitTabs(child_.pending.substr(0, end)));
            child_.pending.erase(0, end + 1);
        }
    }

    void handle(const std::vector<std::string>& f)
    {
        if (f[0] == "begin" && f.size() >= 2) {
            child_.running = f[1];
            child_.runningSince = GetTickCount64();
        } else if (f[0] == "end") {
            child_.ended = true;
        } else if (f[0] == "crash" && f.size() >= 3) {
            child_.crashCode = f[1];
            child_.crashWhere = f[2] + (f.size() >= 4 && !f[3].empty() ? " in " + f[3] : "");
        } else if (f[0] == "ended" && f.size() >= 3) {
            child_.endedText = (f[1].empty() ? std::string("the library") : f[1]) + " ended the process (" + f[2] + ")";
        } else if (f[0] == "stall" && f.size() >= 3) {
            child_.stallCalls = f[1];
            child_.stallText = f[2];
        } else if (f[0] == "skip" && f.size() >= 3) {
            add(Outcome::skip, f[1], "needs " + f[2] + ", which did not return in " + hung_->whereHung(f[2]),
                f.size() >= 4 ? std::atof(f[3].c_str()) : 0);
            child_.running.clear();
        } else if ((f[0] == "pass" || f[0] == "fail" || f[0] == "warn") && f.size() >= 3) {
            add(f[0] == "pass" ? Outcome::pass : f[0] == "fail" ? Outcome::fail : Outcome::warn, f[1], f[2],
                f.size() >= 4 ? std::atof(f[3].c_str()) : 0);
            child_.running.clear();
        }
    }

    void unfinished(const std::string& what, bool restGoesOn)
    {
        const std::string& check = child_.running;
        add(Outcome::fail, check.empty() ? group_.name : check,
            what + (check.empty() || restGoesOn ? "" : "; the rest of the group did not run"),
            check.empty() ? 0 : double(GetTickCount64() - child_.runningSince) / 1000);
    }

    void add(Outcome outcome, const std::string& check, const std::string& detail, double seconds)
    {
        results_->push_back({group_.name, check, outcome, detail, seconds});
        // Under --quiet only what failed is said.
        if (!fxrack::quiet() || outcome == Outcome::fail) {
            std::printf("%s  %-30s %s\n", outcomeName(outcome), check.c_str(), detail.c_str());
            std::fflush(stdout);
        }
    }

    // What one child said.
    struct Child {
        std::string pending, running, crashCode, crashWhere, endedText, stallCalls, stallText;
        ULONGLONG runningSince = 0;
        bool ended = false;
    };

    const Group& group_;
    std::vector<Result>* results_;
    HungCalls* hung_;
    Child child_;
};

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

bool writeJson(const std::string& path, const Options& o, const std::vector<Result>& results, int passed,
               int failed, int warned, int skipped, std::string* why)
{
    std::string json = "{\n  \"plugin\": " + jsonString(o.plugin) + ",\n  \"quick\": " +
                       (o.quick ? "true" : "false") + ",\n  \"checks\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        json += std::string(i ? "," : "") + "\n    {\"group\": " + jsonString(r.group) +
                ", \"check\": " + jsonString(r.check) + ", \"result\": \"" + outcomeName(r.outcome) +
                "\", \"seconds\": " + seconds(r.seconds) + ", \"detail\": " + jsonString(r.detail) + "}";
    }
    json += "\n  ],\n  \"passed\": " + std::to_string(passed) + ",\n  \"failed\": " + std::to_string(failed) +
            ",\n  \"warned\": " + std::to_string(warned) + ",\n  \"skipped\": " + std::to_string(skipped) + "\n}\n";
    return fxhost::writeFileReplacing(path, json.data(), json.size(), why);
}

// Under Wine with no window manager (a plain Xvfb), closing a window Wine
// manages waits 2 s for a manager that never answers, and the window groups
// close hundreds. The children's windows are nobody's to manage: they run
// as a copy of this program under a name of their own, for which Wine is
// told to leave windows unmanaged. Elsewhere, or when that cannot be made,
// the children run this program itself.
struct ChildProgram {
    std::string path, folder;
    explicit ChildProgram(const std::string& self) : path(self)
    {
        constexpr char name[] = "fxrack-validate.exe";
        if (!fxhost::leaveWindowsUnmanagedUnderWine(name))
            return;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        const std::string made = std::string(temp) + "fxrack-validate-" + std::to_string(GetCurrentProcessId());
        if (!CreateDirectoryA(made.c_str(), nullptr))
            return;
        const std::string link = made + "\\" + name;
        // A copy, not a link: Wine keeps a link to the running program's own
        // file from being deleted.
        if (!CopyFileA(self.c_str(), link.c_str(), TRUE)) {
            RemoveDirectoryA(made.c_str());
            return;
        }
        folder = made;
        path = link;
    }
    ~ChildProgram()
    {
        if (folder.empty())
            return;
        // The last child's image may be let go a moment after it ended.
        for (int tries = 0; !DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && tries < 40; ++tries)
            Sleep(25);
        RemoveDirectoryA(folder.c_str());
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
};

}  // namespace

int runValidate(int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    std::string jsonPath, why;
    double timeout = 0, stall = defaultStall;
    std::vector<std::string> only;
    if (!parseCommon(argc, argv, &o, &positional, &jsonPath, &timeout, &stall, &only, &why))
        return refuse(why);
    if (!fxrack::expectArguments("validate", positional, {"PLUGIN.dll"}, &why))
        return refuse(why);
    const DWORD attributes = GetFileAttributesW(fxhost::widePath(positional[0]).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(positional[0] + ": no such file");
    if (!fxrack::isPluginLibrary(positional[0], &why))
        return refuse(why);
    o.plugin = fxrack::fullPath(positional[0]);
    if (timeout == 0)
        timeout = o.quick ? quickTimeout : fullTimeout;
    const std::string self = fxrack::modulePath(nullptr);
    SetErrorMode(quietErrors);  // the children inherit it
    // The children inherit only the files made for them, not the caller's pipes.
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(stream), HANDLE_FLAG_INHERIT, 0);

    fxrack::summary("validating " + positional[0] + (o.quick ? " (quick)" : ""));
    std::vector<Result> results;
    fxhost::watchInterrupts();
    const ChildProgram child(self);
    int count = 0;
    const Group* all = groups(&count);
    int started = 0;
    HungCalls hung;
    for (int i = 0; i < count; ++i) {
        if (!only.empty() && std::find(only.begin(), only.end(), all[i].name) == only.end())
            continue;
        fxrack::notice(std::string("validate: ") + all[i].name + " (" + std::to_string(++started) + " of " +
                       std::to_string(only.empty() ? count : int(only.size())) + ")");
        GroupRun run(all[i], &results, &hung);
        if (!run.run(child.path, o, timeout, stall, &why))
            return refuse(why);
        if (run.interrupted_) {
            std::fprintf(stderr, "fxrack: interrupted\n");
            return fxrack::exitInterrupted;
        }
    }
    int tally[4] = {};
    for (const Result& r : results)
        ++tally[int(r.outcome)];
    const int passed = tally[int(Outcome::pass)], failed = tally[int(Outcome::fail)],
              warned = tally[int(Outcome::warn)], skipped = tally[int(Outcome::skip)];
    fxrack::summary(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
                    (warned ? ", " + std::to_string(warned) + " warned" : "") +
                    (skipped ? ", " + std::to_string(skipped) + " skipped" : ""));
    if (!jsonPath.empty() && !writeJson(jsonPath, o, results, passed, failed, warned, skipped, &why))
        return refuse(why);
    return failed ? fxrack::exitCheckFailed : fxrack::exitDone;
}
