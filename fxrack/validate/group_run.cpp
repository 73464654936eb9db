#include "validate/group_run.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "core/report.h"
#include "validate/validate.h"

namespace fxrack {

namespace {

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
            *why = utf8Text(folder) + ": cannot make a temporary file";
            return -2;
        }
        const std::string report = utf8Text(path);
        HANDLE reading = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        // The child has a little less than is left, to say what it was doing.
        const double childSeconds = std::max(0.5, left - 1.5);
        std::string command = quoted(self) + " " + validateGroupCommand + " " + group_.name + " " +
                              quoted(o.plugin) + " " + quoted(report) + " " + std::to_string(first) + " " +
                              hung_->list() + " " + std::to_string(childSeconds) + " --min-speed " +
                              std::to_string(o.minSpeed) + " --stall " + std::to_string(stall) +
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
            return -2;
        }
        child_ = Child{};
        // The child's own watchdog speaks first; this is for a child that cannot.
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG((left + 1) * 1000);
        bool exited = false, timedOut = false;
        while (!exited && !timedOut && !interrupted_) {
            exited = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
            readLines(reading);
            timedOut = !exited && GetTickCount64() > deadline;
            interrupted_ = interruptedByUser();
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
        if (!quiet() || outcome == Outcome::fail) {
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

}  // namespace

bool runGroupInChild(const Group& group, const std::string& self, const Options& o, double timeout, double stall,
                     HungCalls* hung, std::vector<Result>* results, bool* interrupted, std::string* why)
{
    GroupRun run(group, results, hung);
    const bool started = run.run(self, o, timeout, stall, why);
    *interrupted = run.interrupted_;
    return started;
}

}  // namespace fxrack
