// fxrack validate: the command. Each group of checks runs in a child process
// of its own (group_run), which runs it (group_child).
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
#include "core/options.h"
#include "core/report.h"
#include "validate/checks.h"
#include "validate/group_run.h"
#include "validate/validate_command.h"

namespace fxrack {

namespace {

// Declared before the table because the table keeps a pointer into this string, which must be
// built first and live as long.
const std::string onlyHelp = "only these groups: " + groupNamesText();

// 8 x 28 s is 224 s, under 4 minutes; 8 x 72 s is 576 s, under 10. A ninth group at these values
// would break both limits.
constexpr double quickTimeout = 28, fullTimeout = 72;  // eight groups within 4 and 10 minutes

// Each row needs its branch in parseCommon. The fallbackText entries are only words: the values
// themselves are quickTimeout, fullTimeout and defaultStall, so change both together.
const OptionRow validateOptions[] = {
    {"--quick", nullptr, "shorter random-block, window and speed runs"},
    {"--only", "GROUP[,GROUP]", onlyHelp.c_str()},
    {"--json", "REPORT.json", "also write the results as JSON, with each check's seconds"},
    minSpeedOption,
    {.name = "--timeout",
     .value = "SECONDS",
     .help = "the longest a group may take",
     .kind = OptionKind::number,
     .lowest = 1,
     .highest = 86400,
     .fallbackText = "28 quick, 72"},
    {.name = "--stall",
     .value = "SECONDS",
     .help = "the longest one call may take before it is diagnosed and later checks that need it are skipped",
     .kind = OptionKind::number,
     .lowest = 0.5,
     .highest = 86400,
     .fallbackText = "10, at most 3/4 of the timeout"},
};

// The groups `list` names ("init,threads"); false with the reason.
bool takeGroups(const std::string& list, std::vector<std::string>* only, std::string* why)
{
    // For "init,threads" the first pass takes 0 to 4, the second 5 to 12, and start becomes 13,
    // past the size, which ends the loop. Because of the <=, an empty list or a trailing comma
    // gives an empty name, which is looked up like the others.
    for (size_t start = 0, comma; start <= list.size(); start = comma + 1) {
        comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (!groupNamed(name)) {
            *why = "no group \"" + name + "\" (the groups: " + groupNamesText() + ")";
            return false;
        }
        only->push_back(name);
    }
    return true;
}

}  // namespace

// Writes only what the command line gives, so the caller sets the defaults first. A repeated
// --only adds to the list, while a repeated --json replaces the path. An unknown group is turned
// into a refusal of the line, so that it comes back through line.error() like the other errors.
bool parseCommon(int argc, char** argv, Options* o, std::vector<std::string>* positional, std::string* jsonPath,
                 double* timeout, double* stall, std::vector<std::string>* only, std::string* why)
{
    CommandLine line("validate", argc, argv, validateOptions);
    while (line.next()) {
        if (line.positional())
            positional->push_back(line.text());
        else if (line.is("--quick"))
            o->quick = true;
        else if (line.is("--min-speed"))
            line.number(&o->minSpeed);
        else if (line.is("--timeout"))
            line.number(timeout);
        else if (line.is("--stall"))
            line.number(stall);
        else if (line.is("--only") && !takeGroups(line.text(), only, why))
            line.refuse(*why);
        else if (line.is("--json"))
            *jsonPath = line.text();
    }
    *why = line.error();
    return line.ok();
}

// Outside the unnamed namespace because validate.h declares it extern; that declaration also gives
// this const object external linkage.
const OptionTable validateOptionTable = optionTable(validateOptions);

namespace {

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

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Builds the whole report in memory and hands it over in one call, so there is no half-written
// state to handle here. The counts come from the caller and are not recounted from the results.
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
    return writeFileReplacing(path, json.data(), json.size(), why);
}

// Under Wine with no window manager (a plain Xvfb), closing a window Wine
// manages waits 2 s for a manager that never answers, and the window groups
// close hundreds. The children's windows are nobody's to manage: they run
// as a copy of this program under a name of their own, for which Wine is
// told to leave windows unmanaged. Elsewhere, or when that cannot be made,
// the children run this program itself.
struct ChildProgram {
    // An empty folder means that no copy was made and path is this program itself; the destructor
    // then deletes nothing.
    std::string path, folder;
    explicit ChildProgram(const std::string& self) : path(self)
    {
        constexpr char name[] = "fxrack-validate.exe";
        if (!leaveWindowsUnmanagedUnderWine(name))
            return;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // GetTempPathA ends its result with a backslash, so none is added. The process id keeps
        // runs going on at the same time apart.
        const std::string made = std::string(temp) + "fxrack-validate-" + std::to_string(GetCurrentProcessId());
        if (!CreateDirectoryA(made.c_str(), nullptr))
            return;
        const std::string link = made + "\\" + name;
        // A copy, not a link: Wine keeps a link to the running program's own
        // file from being deleted.
        if (!CopyFileA(self.c_str(), link.c_str(), TRUE)) {
            // The folder member is still empty here, so the destructor would not remove this
            // directory.
            RemoveDirectoryA(made.c_str());
            return;
        }
        // Set only once the copy exists: from here on the destructor owns both the file and its
        // directory.
        folder = made;
        path = link;
    }
    ~ChildProgram()
    {
        // The file goes first, since RemoveDirectoryA takes only an empty directory. The retries
        // add up to 40 x 25 ms, about a second, after which the copy is left behind.
        if (folder.empty())
            return;
        // The last child's image may be let go a moment after it ended.
        for (int tries = 0; !DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && tries < 40; ++tries)
            Sleep(25);
        RemoveDirectoryA(folder.c_str());
    }
    // A second owner would delete the program while children may still be started from it.
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
};

}  // namespace

// Refuses bad input before a child is started, then runs the chosen groups one after the other,
// gathering their results in one list for the summary, the report and the exit code.
int runValidate(int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    std::string jsonPath, why;
    // Zero stands for "not given" and is below the option's lowest value of 1. The default can be
    // chosen only after parsing, when --quick is known.
    double timeout = 0, stall = defaultStall;
    std::vector<std::string> only;
    if (!parseCommon(argc, argv, &o, &positional, &jsonPath, &timeout, &stall, &only, &why))
        return refuse(why);
    if (!expectArguments("validate", positional, {"PLUGIN.dll"}, &why))
        return refuse(why);
    const DWORD attributes = GetFileAttributesW(widePath(positional[0]).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(positional[0] + ": no such file");
    if (!isPluginLibrary(positional[0], &why))
        return refuse(why);
    o.plugin = fullPath(positional[0]);
    if (timeout == 0)
        timeout = o.quick ? quickTimeout : fullTimeout;
    const std::string self = modulePath(nullptr);
    SetErrorMode(quietErrors);  // the children inherit it
    // The children inherit only the files made for them, not the caller's pipes.
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(stream), HANDLE_FLAG_INHERIT, 0);

    summary("validating " + positional[0] + (o.quick ? " (quick)" : ""));
    std::vector<Result> results;
    watchInterrupts();
    // A local, so that each return below, an interrupt included, removes the copy made for the
    // children.
    const ChildProgram child(self);
    int count = 0;
    const Group* all = groups(&count);
    int started = 0;
    // Kept across the groups, so that what one child learns of a hanging call reaches the ones
    // after it.
    HungCalls hung;
    for (int i = 0; i < count; ++i) {
        // Groups run in the order of the table, whatever order --only names them in.
        if (!only.empty() && std::find(only.begin(), only.end(), all[i].name) == only.end())
            continue;
        notice(std::string("validate: ") + all[i].name + " (" + std::to_string(++started) + " of " +
                       std::to_string(only.empty() ? count : int(only.size())) + ")");
        bool interrupted = false;
        // A false result ends the whole command, with neither summary nor report.
        if (!runGroupInChild(all[i], child.path, o, timeout, stall, &hung, &results, &interrupted, &why))
            return refuse(why);
        if (interrupted) {
            std::fprintf(stderr, "fxrack: interrupted\n");
            return exitInterrupted;
        }
    }
    // Indexed by Outcome, so its values must stay within 0 to 3; a fifth outcome needs a larger
    // array.
    int tally[4] = {};
    for (const Result& r : results)
        ++tally[int(r.outcome)];
    const int passed = tally[int(Outcome::pass)], failed = tally[int(Outcome::fail)],
              warned = tally[int(Outcome::warn)], skipped = tally[int(Outcome::skip)];
    summary(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
            (warned ? ", " + std::to_string(warned) + " warned" : "") +
            (skipped ? ", " + std::to_string(skipped) + " skipped" : ""));
    // A report that cannot be written decides the exit code, even when checks failed.
    if (!jsonPath.empty() && !writeJson(jsonPath, o, results, passed, failed, warned, skipped, &why))
        return refuse(why);
    // Warnings and skipped checks leave the exit code at exitDone.
    return failed ? exitCheckFailed : exitDone;
}

}  // namespace fxrack
