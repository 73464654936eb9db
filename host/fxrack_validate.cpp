/*
 * Runs groups of checks on a plug-in, each group in its own child process, and sums up the
 * results. runValidate is the parent: through GroupRun it starts this same executable once per
 * group, and runValidateGroup is what the child executes. The two talk through a temporary report
 * file of tab-separated lines: "begin" before a check, its outcome after it, "crash" from the
 * exception filter and "end" last. GroupRun polls that file while it waits, turns the lines into
 * Results and adds a failure if the child did not finish properly.
 */
#include "fxrack_validate.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/loader.h"
#include "core/options.h"
#include "core/report.h"
#include "hostlib.h"
#include "validate/checks.h"

using namespace validate;

namespace validate {

// The order here is the order in which the parent runs the groups. The array is static because
// groupNamed returns pointers into it and GroupRun keeps a reference to an element.
const Group* groups(int* count)
{
    static const Group all[] = {exportsGroup,    initGroup,    slotsGroup,   blockGroup,
                                processingGroup, threadsGroup, windowGroup,  speedGroup};
    *count = int(sizeof all / sizeof all[0]);
    return all;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller has to
// test.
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

// Uses a different exit code from failed checks, so a caller can tell a run that could not be done
// from a plug-in that did badly.
int refuse(const std::string& message) { return fxrack::fail(message, fxrack::exitBadInput); }

// These words are also the record names that GroupRun::handle looks for in the report, so a change
// here needs the same change there.
const char* outcomeName(Outcome o) { return o == Outcome::pass ? "pass" : o == Outcome::fail ? "fail" : "warn"; }

// A crash or a plug-in that calls exit() must not cost the parent its view
// of what ran: and no system dialog may wait for a user.
constexpr UINT quietErrors = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

// ---- the child

HANDLE reportFile = INVALID_HANDLE_VALUE;

// A record is one line, so line breaks inside a message become spaces. Each line goes to the file
// in a direct write with no buffer in the process, so what was reported before a crash is still
// there for the parent.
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
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    const auto address = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
    std::string where;
    HMODULE module = nullptr;
    // The address need not lie in a module, for instance after a jump through a bad pointer; where
    // then stays empty and the parent leaves out the place. The second flag avoids taking a
    // reference on the module.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(address), &module)) {
        const std::string path = fxrack::modulePath(module);
        char offset[32];
        // The offset is counted from the module's base, so it stays comparable between runs that
        // load the library at different addresses.
        std::snprintf(offset, sizeof offset, "+0x%x", unsigned(address - reinterpret_cast<uintptr_t>(module)));
        where = path.substr(path.find_last_of('\\') + 1) + offset;
    }
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%08X", unsigned(code));
    reportLine(std::string("crash\t") + code_text + "\t" + where);
    // Ends the process without running exit handlers or the libraries' detach code, which could
    // fail again in a damaged process. The return below is there for the signature.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Tries it with an invisible one-pixel popup of a system class, which needs no registration, and
// removes it at once.
bool canMakeWindows()
{
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe)
        DestroyWindow(probe);
    return probe != nullptr;
}

// A null second entry marks a switch that takes no value; the others name their value for the help
// text.
constexpr fxrack::OptionRow validateOptions[] = {
    {"--quick", nullptr, "shorter random-block, window and speed runs"},
    {"--json", "REPORT.json", "also write the results as JSON"},
    {"--min-speed", "FACTOR", "the real-time factor under which the speed checks warn, 0 to 1000000 (1)"},
    {"--timeout", "SECONDS", "the longest a group may take before it fails as hung, 1 to 86400 (120 quick, 600)"},
};

// Parent and child share this parser, so the child understands the options the parent passes on.
// An option that is absent leaves its target untouched, which is how the parent recognises a
// missing --timeout.
bool parseCommon(int argc, char** argv, Options* o, std::vector<std::string>* positional, std::string* jsonPath,
                 double* timeout, std::string* why)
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
        else if (line.is("--json"))
            *jsonPath = line.text();
    }
    *why = line.error();
    return line.ok();
}

}  // namespace

const fxrack::OptionTable validateOptionTable = fxrack::optionTable(validateOptions);

// The child's side. It returns 0 even when checks fail, because the results travel in the report;
// the parent looks for the "end" line to know that the group ran through.
int runValidateGroup(int argc, char** argv)
{
    std::vector<std::string> positional;
    Options o;
    std::string why, unusedJson;
    double unusedTimeout = 0;
    if (!parseCommon(argc, argv, &o, &positional, &unusedJson, &unusedTimeout, &why) || positional.size() != 3)
        return refuse(std::string(validateGroupCommand) + ": GROUP PLUGIN REPORT expected");
    const Group* group = groupNamed(positional[0]);
    if (!group)
        return refuse(positional[0] + ": no such group of checks");
    o.plugin = positional[1];
    // The parent already holds this file open for reading, so without read sharing this open would
    // fail. CREATE_ALWAYS empties the file the parent made.
    reportFile = CreateFileW(fxhost::widePath(positional[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (reportFile == INVALID_HANDLE_VALUE)
        return refuse(positional[2] + ": cannot write the report");
    // Error mode and crash filter are in place before any code of the plug-in runs.
    SetErrorMode(quietErrors);
    SetUnhandledExceptionFilter(reportCrash);

    // Without a display the group gives one failure under its own name. The "end" line keeps the
    // parent from adding a second one for an early exit.
    if (group->needsDisplay && !canMakeWindows()) {
        reportLine(std::string("fail\t") + group->name + "\tcannot create a window (is there a display?)");
        reportLine("end");
        return 0;
    }
    // A trial load in its own scope: a library that cannot be loaded gives one failure for the
    // group instead of one from each check.
    if (std::strcmp(group->name, exportsGroup.name) != 0) {  // the exports group says what is missing
        fxhost::Plugin plugin;
        if (!plugin.load(o.plugin, &why)) {
            reportLine(std::string("fail\t") + group->name + "\t" + why);
            reportLine("end");
            return 0;
        }
    }
    for (int i = 0; i < group->count; ++i) {
        const Check& check = group->checks[i];
        // Written before the check starts, so the parent knows which check to blame if it never
        // returns.
        reportLine(std::string("begin\t") + check.name);
        const Verdict v = check.run(o, check.variant);
        reportLine(std::string(outcomeName(v.outcome)) + "\t" + check.name + "\t" + v.detail);
    }
    // Has to be the last record, after all checks have returned.
    reportLine("end");
    CloseHandle(reportFile);
    return 0;
}

// ---- the parent

namespace {

// check holds the group's name when a failure belongs to no single check.
struct Result {
    std::string group, check;
    Outcome outcome;
    std::string detail;
};

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // With a signed char, bytes from 0x80 up would be negative and be escaped as control
    // characters.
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

// Keeps a path with spaces together as one argument; Windows file names cannot contain a double
// quote, so none is escaped.
std::string quoted(const std::string& argument) { return "\"" + argument + "\""; }

// Empty fields are kept, so "pass", a name and an empty detail still make three fields. An empty
// line gives one empty field, which is why handle may read f[0] without a test.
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
    // The child's process id is part of the name, so the copies of another run going on at the
    // same time are left alone.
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

// One group in a child process: its results as they arrive, and a crash, a
// hang or an early exit as a failure of the check that was running.
class GroupRun {
public:
    GroupRun(const Group& group, std::vector<Result>* results) : group_(group), results_(results) {}

    // Returns false just when the child could not be started. A crash or a hang is a result like
    // any other and returns true, so the parent goes on with the next group.
    bool run(const std::string& self, const Options& o, double timeout, std::string* why)
    {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // The zero makes Windows pick a unique name and create the file, which is why the open
        // below can use OPEN_EXISTING.
        if (!GetTempFileNameW(folder, L"fxv", 0, path)) {
            *why = fxhost::utf8Text(folder) + ": cannot make a temporary file";
            return false;
        }
        const std::string report = fxhost::utf8Text(path);
        // Opened before the child starts and kept open: each read goes on where the last one
        // stopped. Write sharing is what lets the child open the file for its records.
        HANDLE reading = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        // Has to match what runValidateGroup expects: group, plug-in and report in this order,
        // then options. --json and --timeout stay with the parent.
        std::string command = quoted(self) + " " + validateGroupCommand + " " + group_.name + " " +
                              quoted(o.plugin) + " " + quoted(report) + " --min-speed " + std::to_string(o.minSpeed) +
                              (o.quick ? " --quick" : "");
        std::wstring line = fxhost::widePath(command);
        // No standard handles: a Wine service that the child's first window
        // starts would inherit them and could hold the caller's pipe open.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION process{};
        // CreateProcessW may modify the command line, so it gets the string's own writable buffer.
        if (reading == INVALID_HANDLE_VALUE ||
            !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            if (reading != INVALID_HANDLE_VALUE)
                CloseHandle(reading);
            DeleteFileW(path);
            *why = self + ": cannot start a child process";
            return false;
        }
        // The timeout is in seconds and the tick count in milliseconds: 120 s adds 120000.
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeout * 1000);
        bool exited = false, timedOut = false;
        while (!exited && !timedOut) {
            // The wait doubles as the polling interval, so results show up shortly after the child
            // writes them.
            exited = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
            readLines(reading);
            // A child seen to exit in this turn does not count as timed out, even if the deadline
            // has just passed.
            timedOut = !exited && GetTickCount64() > deadline;
        }
        if (timedOut) {
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess returns before the process is gone, and its library copies cannot
            // be deleted while it still has them loaded.
            WaitForSingleObject(process.hProcess, 5000);
        }
        // Picks up records written between the last poll and the end of the process.
        readLines(reading);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(reading);
        DeleteFileW(path);
        removeLibraryCopies(folder, process.dwProcessId);

        // The most specific cause comes first. A stopped child has exit code 1 and no "end" line,
        // so testing those first would hide the timeout; a crash record names a place, which a
        // bare exit code cannot.
        if (timedOut)
            unfinished("no answer within " + std::to_string(int(timeout)) + " s");
        else if (!crashCode_.empty())
            unfinished("crashed with exception " + crashCode_ + (crashWhere_.empty() ? "" : " at " + crashWhere_));
        else if (code >= 0xC0000000u) {
            // An exception code as exit code without a crash record: the process died without the
            // filter getting to report it.
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", unsigned(code));
            unfinished(std::string("crashed with exception ") + text);
        } else if (!ended_)
            unfinished("the process ended with exit code " + std::to_string(code) + " before the group finished");
        return true;
    }

private:
    void readLines(HANDLE file)
    {
        char chunk[4096];
        DWORD got = 0;
        // At the end of a file ReadFile succeeds with zero bytes, which here means nothing new
        // yet.
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
            pending_.append(chunk, got);
        // A poll can catch half a line. After "pass", a complete line and then "beg", the first is
        // handled and "beg" waits in pending_ for its rest.
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            handle(splitTabs(pending_.substr(0, end)));
            pending_.erase(0, end + 1);
        }
    }

    void handle(const std::vector<std::string>& f)
    {
        // Records of an unknown kind or with too few fields are ignored.
        if (f[0] == "begin" && f.size() >= 2)
            running_ = f[1];
        else if (f[0] == "end")
            ended_ = true;
        else if (f[0] == "crash" && f.size() >= 3) {
            crashCode_ = f[1];
            crashWhere_ = f[2];
        } else if ((f[0] == "pass" || f[0] == "fail" || f[0] == "warn") && f.size() >= 3) {
            add(f[0] == "pass" ? Outcome::pass : f[0] == "fail" ? Outcome::fail : Outcome::warn, f[1], f[2]);
            // Between checks nothing is running, so a crash there is charged to the group and not
            // to the check that just finished.
            running_.clear();
        }
    }

    void unfinished(const std::string& what)
    {
        add(Outcome::fail, running_.empty() ? group_.name : running_,
            what + (running_.empty() ? "" : "; the rest of the group did not run"));
    }

    void add(Outcome outcome, const std::string& check, const std::string& detail)
    {
        // The result is stored whether or not it is printed, so the totals and the JSON do not
        // depend on --quiet.
        results_->push_back({group_.name, check, outcome, detail});
        // Under --quiet only what failed is said.
        if (!fxrack::quiet() || outcome == Outcome::fail) {
            std::printf("%s  %-30s %s\n", outcomeName(outcome), check.c_str(), detail.c_str());
            // Shows each result at once even when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
    }

    // The group and the results list are borrowed and have to outlive this object.
    const Group& group_;
    std::vector<Result>* results_;
    std::string pending_, running_, crashCode_, crashWhere_;
    bool ended_ = false;
};

bool writeJson(const std::string& path, const Options& o, const std::vector<Result>& results, int passed,
               int failed, int warned, std::string* why)
{
    std::string json = "{\n  \"plugin\": " + jsonString(o.plugin) + ",\n  \"quick\": " +
                       (o.quick ? "true" : "false") + ",\n  \"checks\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        // The comma goes before each entry but the first, so none trails at the end and an empty
        // list is still valid JSON.
        json += std::string(i ? "," : "") + "\n    {\"group\": " + jsonString(r.group) +
                ", \"check\": " + jsonString(r.check) + ", \"result\": \"" + outcomeName(r.outcome) +
                "\", \"detail\": " + jsonString(r.detail) + "}";
    }
    json += "\n  ],\n  \"passed\": " + std::to_string(passed) + ",\n  \"failed\": " + std::to_string(failed) +
            ",\n  \"warned\": " + std::to_string(warned) + "\n}\n";
    return fxhost::writeFileReplacing(path, json.data(), json.size(), why);
}

}  // namespace

int runValidate(int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    std::string jsonPath, why;
    // Zero stands for no --timeout given, since the option itself accepts nothing below 1.
    double timeout = 0;
    if (!parseCommon(argc, argv, &o, &positional, &jsonPath, &timeout, &why))
        return refuse(why);
    if (!fxrack::expectArguments("validate", positional, {"PLUGIN.dll"}, &why))
        return refuse(why);
    // Checked once here; otherwise a mistyped name would come back as a failure from group after
    // group.
    const DWORD attributes = GetFileAttributesW(fxhost::widePath(positional[0]).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(positional[0] + ": no such file");
    // The children get a path that does not depend on the current directory.
    o.plugin = fxrack::fullPath(positional[0]);
    if (timeout == 0)
        timeout = o.quick ? 120 : 600;
    const std::string self = fxrack::modulePath(nullptr);
    SetErrorMode(quietErrors);  // the children inherit it

    fxrack::summary("validating " + positional[0] + (o.quick ? " (quick)" : ""));
    std::vector<Result> results;
    int count = 0;
    const Group* all = groups(&count);
    for (int i = 0; i < count; ++i) {
        fxrack::notice(std::string("validate: ") + all[i].name + " (" + std::to_string(i + 1) + " of " +
                       std::to_string(count) + ")");
        GroupRun run(all[i], &results);
        // If a child cannot be started the whole run is given up, without totals or JSON, because
        // a partial result could pass for a full one.
        if (!run.run(self, o, timeout, &why))
            return refuse(why);
    }
    int passed = 0, failed = 0, warned = 0;
    // The nested conditional selects one of the three counters itself, and the ++ then applies to
    // that one.
    for (const Result& r : results)
        (r.outcome == Outcome::pass ? passed : r.outcome == Outcome::fail ? failed : warned)++;
    fxrack::summary(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
                    (warned ? ", " + std::to_string(warned) + " warned" : ""));
    // The JSON is written when checks failed too. If it cannot be written, that decides the exit
    // code.
    if (!jsonPath.empty() && !writeJson(jsonPath, o, results, passed, failed, warned, &why))
        return refuse(why);
    // Warnings do not change the exit code.
    return failed ? fxrack::exitCheckFailed : fxrack::exitDone;
}
