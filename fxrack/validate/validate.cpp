#include "validate/validate.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostlib.h"
#include "core/loader.h"
#include "core/options.h"
#include "core/plugincall.h"
#include "core/report.h"
#include "validate/checks.h"
#include "validate/support.h"

namespace fxrack {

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

namespace {

int refuse(const std::string& message) { return fail(message, exitBadInput); }

const char* outcomeName(Outcome o) { return o == Outcome::pass ? "pass" : o == Outcome::fail ? "fail" : "warn"; }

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

constexpr OptionRow validateOptions[] = {
    {"--quick", nullptr, "shorter random-block, window and speed runs"},
    {"--only", "GROUP[,GROUP]", "only these groups: exports, init, slots, block, processing, threads, window, speed"},
    {"--json", "REPORT.json", "also write the results as JSON, with each check's seconds"},
    {"--min-speed", "FACTOR", "the real-time factor under which the speed checks warn, 0 to 1000000 (1)"},
    {"--timeout", "SECONDS", "the longest a group may take before it fails as hung, 1 to 86400 (120 quick, 600)"},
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
                 double* timeout, std::vector<std::string>* only, std::string* why)
{
    CommandLine line("validate", argc, argv, validateOptions);
    while (line.next()) {
        if (line.positional())
            positional->push_back(line.text());
        else if (line.is("--quick"))
            o->quick = true;
        else if (line.is("--min-speed"))
            line.number(0, 1e6, &o->minSpeed);
        else if (line.is("--timeout"))
            line.number(1, 86400, timeout);
        else if (line.is("--only") && !takeGroups(line.text(), only, why))
            line.refuse(*why);
        else if (line.is("--json"))
            *jsonPath = line.text();
    }
    *why = line.error();
    return line.ok();
}

}  // namespace

const OptionTable validateOptionTable = optionTable(validateOptions);

int runValidateGroup(int argc, char** argv)
{
    std::vector<std::string> positional;
    Options o;
    std::string why, unusedJson;
    double unusedTimeout = 0;
    std::vector<std::string> unusedGroups;
    if (!parseCommon(argc, argv, &o, &positional, &unusedJson, &unusedTimeout, &unusedGroups, &why) ||
        positional.size() != 3)
        return refuse(std::string(validateGroupCommand) + ": GROUP PLUGIN REPORT expected");
    const Group* group = groupNamed(positional[0]);
    if (!group)
        return refuse(positional[0] + ": no such group of checks");
    o.plugin = positional[1];
    reportFile = CreateFileW(widePath(positional[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (reportFile == INVALID_HANDLE_VALUE)
        return refuse(positional[2] + ": cannot write the report");
    SetErrorMode(quietErrors);
    SetUnhandledExceptionFilter(reportCrash);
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
    for (int i = 0; i < group->count; ++i) {
        const Check& check = group->checks[i];
        reportLine(std::string("begin\t") + check.name);
        const size_t faultsBefore = callFaults.size();
        const double began = secondsNow();
        Verdict v = check.run(o, check.variant);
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

// One group in a child process: its results as they arrive, and a crash, a
// hang or an early exit as a failure of the check that was running.
class GroupRun {
public:
    GroupRun(const Group& group, std::vector<Result>* results) : group_(group), results_(results) {}

    bool run(const std::string& self, const Options& o, double timeout, std::string* why)
    {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        if (!GetTempFileNameW(folder, L"fxv", 0, path)) {
            *why = utf8Text(folder) + ": cannot make a temporary file";
            return false;
        }
        const std::string report = utf8Text(path);
        HANDLE reading = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        std::string command = quoted(self) + " " + validateGroupCommand + " " + group_.name + " " +
                              quoted(o.plugin) + " " + quoted(report) + " --min-speed " + std::to_string(o.minSpeed) +
                              (o.quick ? " --quick" : "");
        std::wstring line = widePath(command);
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
            return false;
        }
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeout * 1000);
        bool exited = false, timedOut = false;
        while (!exited && !timedOut && !interrupted_) {
            exited = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
            readLines(reading);
            timedOut = !exited && GetTickCount64() > deadline;
            interrupted_ = interruptedByUser();
        }
        if (timedOut || interrupted_) {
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
            return true;
        if (timedOut)
            unfinished("no answer within " + std::to_string(int(timeout)) + " s");
        else if (!crashCode_.empty())
            unfinished("crashed with exception " + crashCode_ + (crashWhere_.empty() ? "" : " at " + crashWhere_));
        else if (code >= 0xC0000000u) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", unsigned(code));
            unfinished(std::string("crashed with exception ") + text);
        } else if (!ended_)
            unfinished("the process ended with exit code " + std::to_string(code) + " before the group finished");
        const std::string written = out.text() + err.text();
        if (!written.empty()) {
            const std::string first = written.substr(0, std::min<size_t>(written.find('\n'), 60));
            add(Outcome::fail, std::string(group_.name) + ".console",
                "the library wrote " + std::to_string(written.size()) + " bytes to the host's console, the first \"" +
                    first + "\"",
                0);
        }
        return true;
    }

private:
    void readLines(HANDLE file)
    {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
            pending_.append(chunk, got);
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            handle(splitTabs(pending_.substr(0, end)));
            pending_.erase(0, end + 1);
        }
    }

    void handle(const std::vector<std::string>& f)
    {
        if (f[0] == "begin" && f.size() >= 2) {
            running_ = f[1];
            runningSince_ = GetTickCount64();
        } else if (f[0] == "end") {
            ended_ = true;
        } else if (f[0] == "crash" && f.size() >= 3) {
            crashCode_ = f[1];
            crashWhere_ = f[2] + (f.size() >= 4 && !f[3].empty() ? " in " + f[3] : "");
        } else if ((f[0] == "pass" || f[0] == "fail" || f[0] == "warn") && f.size() >= 3) {
            add(f[0] == "pass" ? Outcome::pass : f[0] == "fail" ? Outcome::fail : Outcome::warn, f[1], f[2],
                f.size() >= 4 ? std::atof(f[3].c_str()) : 0);
            running_.clear();
        }
    }

    void unfinished(const std::string& what)
    {
        add(Outcome::fail, running_.empty() ? group_.name : running_,
            what + (running_.empty() ? "" : "; the rest of the group did not run"),
            running_.empty() ? 0 : double(GetTickCount64() - runningSince_) / 1000);
    }

    void add(Outcome outcome, const std::string& check, const std::string& detail, double seconds)
    {
        results_->push_back({group_.name, check, outcome, detail, seconds});
        // Under --quiet only what failed is said.
        if (!quiet() || outcome == Outcome::fail) {
            std::printf("%s  %-30s %s\n", outcomeName(outcome), check.c_str(), detail.c_str());
            std::fflush(stdout);
        }
    }

    const Group& group_;
    std::vector<Result>* results_;
    std::string pending_, running_, crashCode_, crashWhere_;
    ULONGLONG runningSince_ = 0;
    bool ended_ = false;

public:
    bool interrupted_ = false;  // Ctrl-C: the child was stopped
};

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

bool writeJson(const std::string& path, const Options& o, const std::vector<Result>& results, int passed,
               int failed, int warned, std::string* why)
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
            ",\n  \"warned\": " + std::to_string(warned) + "\n}\n";
    return writeFileReplacing(path, json.data(), json.size(), why);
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
        if (!leaveWindowsUnmanagedUnderWine(name))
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
    double timeout = 0;
    std::vector<std::string> only;
    if (!parseCommon(argc, argv, &o, &positional, &jsonPath, &timeout, &only, &why))
        return refuse(why);
    if (!expectArguments("validate", positional, {"PLUGIN.dll"}, &why))
        return refuse(why);
    const DWORD attributes = GetFileAttributesW(widePath(positional[0]).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(positional[0] + ": no such file");
    o.plugin = fullPath(positional[0]);
    if (timeout == 0)
        timeout = o.quick ? 120 : 600;
    const std::string self = modulePath(nullptr);
    SetErrorMode(quietErrors);  // the children inherit it
    // The children inherit only the files made for them, not the caller's pipes.
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(stream), HANDLE_FLAG_INHERIT, 0);

    summary("validating " + positional[0] + (o.quick ? " (quick)" : ""));
    std::vector<Result> results;
    watchInterrupts();
    const ChildProgram child(self);
    int count = 0;
    const Group* all = groups(&count);
    int started = 0;
    for (int i = 0; i < count; ++i) {
        if (!only.empty() && std::find(only.begin(), only.end(), all[i].name) == only.end())
            continue;
        notice(std::string("validate: ") + all[i].name + " (" + std::to_string(++started) + " of " +
                       std::to_string(only.empty() ? count : int(only.size())) + ")");
        GroupRun run(all[i], &results);
        if (!run.run(child.path, o, timeout, &why))
            return refuse(why);
        if (run.interrupted_) {
            std::fprintf(stderr, "fxrack: interrupted\n");
            return exitInterrupted;
        }
    }
    int passed = 0, failed = 0, warned = 0;
    for (const Result& r : results)
        (r.outcome == Outcome::pass ? passed : r.outcome == Outcome::fail ? failed : warned)++;
    summary(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
                    (warned ? ", " + std::to_string(warned) + " warned" : ""));
    if (!jsonPath.empty() && !writeJson(jsonPath, o, results, passed, failed, warned, &why))
        return refuse(why);
    return failed ? exitCheckFailed : exitDone;
}

}  // namespace fxrack
