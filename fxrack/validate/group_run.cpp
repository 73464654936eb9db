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

}  // namespace

bool runGroupInChild(const Group& group, const std::string& self, const Options& o, double timeout,
                     std::vector<Result>* results, bool* interrupted, std::string* why)
{
    GroupRun run(group, results);
    const bool started = run.run(self, o, timeout, why);
    *interrupted = run.interrupted_;
    return started;
}

}  // namespace fxrack
