// fxrack validate on the four plug-ins, which pass every check, and on test
// plug-ins with one fault each, which fail exactly the checks of that fault.
// The runs go four at a time, each fxrack with its output in a file.
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "wav_build.h"
#include "winetest.h"

namespace {

struct Case {
    const char* library;
    std::set<std::string> failing;
    const char* timeout = "300";  // seconds a group may take
    bool copiedUnderAnotherScript = false;  // validated from a folder named in another script
    const char* only = nullptr;   // the group that must catch the fault, run alone
    const char* stall = nullptr;  // seconds a call may take
};

const Case cases[] = {
    // Every group that opens a setup window would hang there: the first hang
    // is diagnosed, and every later check that opens a window is skipped.
    {"test/TESTFX_HANGS_IN_WINDOW", {"init.record"}, "15", false, nullptr, "3"},
    {"PELKO", {}, "300", true},
    {"LUMBARON", {}},
    {"TALVEN", {}},
    {"VIREL", {}},
    {"test/TESTFX", {}},
    {"test/TESTFX_CRASHES_ON_BLOCK", {"block.random"}},
    {"test/TESTFX_WRITES_PAST_BUFFER", {"processing.guard"}},
    {"test/TESTFX_LEAKS_GDI_OBJECTS", {"window.gdi"}},
    {"test/TESTFX_WRITES_HOST_RECORD", {"init.record"}},
    {"test/TESTFX_SHARED_STATE", {"processing.isolation"}},
    // Faults each group is there to catch, with that group alone.
    {"test/TESTFX_X87_CONTROL_WORD", {"init.record"}, "60", false, "init"},
    {"test/TESTFX_MXCSR", {"init.record"}, "60", false, "init"},
    {"test/TESTFX_CDECL_PROCESS", {"init.record"}, "60", false, "init"},
    {"test/TESTFX_LEAKS_MEMORY", {"slots.memory"}, "60", false, "slots"},
    {"test/TESTFX_WRITES_CONSOLE", {"processing.console"}, "60", false, "processing"},
    {"test/TESTFX_WRITES_FAR_PAST_BUFFER", {"processing.guard"}, "60", false, "processing"},
    {"test/TESTFX_READS_PAST_BUFFER", {"processing.guard"}, "60", false, "processing"},
    {"test/TESTFX_LEAVES_THREAD", {"threads.after-shut-down"}, "60", false, "threads"},
    {"test/TESTFX_RECUES_IN_PROCESS", {"threads.edit-while-processing"}, "60", false, "threads"},
    // Plug-ins of another maker's, each with a fault whose cause is named.
    {"test/FAULTGAIN_SHARES_SETTINGS", {"processing.settings-isolation"}, "60", false, "processing"},
    {"test/FAULTGAIN_BOX_IN_INIT", {"init.name"}, "20", false, "init", "2"},
    {"test/FAULTGAIN_SPINS_IN_PROCESS", {"processing.passthrough"}, "20", false, "processing", "2"},
    {"test/FAULTGAIN_THROWS_IN_PROCESS", {"processing.passthrough", "processing.console"}, "20", false, "processing"},
    {"test/FAULTGAIN_DEADLOCKS", {"threads.edit-while-processing"}, "20", false, "threads", "2"},
};

struct Report {
    int exitCode = -1;
    std::string output, json;
    double seconds = 0;
};

// Read while another handle may still be open for writing (a Wine service
// that a run started may hold one).
std::string slurp(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return text;
}

// Every case validated once for the whole program.
class Reports {
public:
    static const Report& of(const std::string& library)
    {
        static Reports reports;
        return reports.runs_[library];
    }

private:
    Reports()
    {
        struct Running {
            std::string library, out, json;
            PROCESS_INFORMATION process{};
            HANDLE output = INVALID_HANDLE_VALUE;
            ULONGLONG began = 0;
        };
        std::vector<Running> running;
        auto finish = [&](Running& r) {
            WaitForSingleObject(r.process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(r.process.hProcess, &code);
            CloseHandle(r.process.hProcess);
            CloseHandle(r.process.hThread);
            CloseHandle(r.output);
            runs_[r.library] = {int(code), slurp(r.out), slurp(r.json), double(GetTickCount64() - r.began) / 1000};
        };
        for (const Case& c : cases) {
            if (running.size() == 4) {  // wait for whichever ends first
                std::vector<HANDLE> processes;
                for (const Running& r : running)
                    processes.push_back(r.process.hProcess);
                const DWORD ended = WaitForMultipleObjects(DWORD(processes.size()), processes.data(), FALSE, INFINITE);
                const size_t which = ended - WAIT_OBJECT_0 < running.size() ? ended - WAIT_OBJECT_0 : 0;
                finish(running[which]);
                running.erase(running.begin() + which);
            }
            Running r;
            r.library = c.library;
            std::string name = c.library;
            std::replace(name.begin(), name.end(), '/', '_');
            r.out = dir_.file(name + ".txt");
            r.json = dir_.file(name + ".json");
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            r.output = CreateFileA(r.out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = r.output;
            startup.hStdError = r.output;
            std::string plugin = pluginPath(c.library);
            if (c.copiedUnderAnotherScript) {
                CreateDirectoryW(fxrack::widePath(dir_.file("音声")).c_str(), nullptr);
                const std::string copy = dir_.file("音声\\" + name + ".dll");
                CopyFileW(fxrack::widePath(plugin).c_str(), fxrack::widePath(copy).c_str(), FALSE);
                plugin = copy;
            }
            const std::string command = "\"" + fxrackPath + "\" validate \"" + plugin + "\" --quick --timeout " +
                                        c.timeout + " --json \"" + r.json + "\"" +
                                        (c.only ? std::string(" --only ") + c.only : std::string()) +
                                        (c.stall ? std::string(" --stall ") + c.stall : std::string());
            std::wstring line = fxrack::widePath(command);
            const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                                &startup, &r.process);
            r.began = GetTickCount64();
            SetHandleInformation(r.output, HANDLE_FLAG_INHERIT, 0);  // for this run only
            if (!started) {
                CloseHandle(r.output);
                continue;
            }
            running.push_back(r);
        }
        for (Running& r : running)
            finish(r);
    }
    ScratchDir dir_;
    std::map<std::string, Report> runs_;
};

// The checks a report names on "fail" lines.
std::set<std::string> failedChecks(const std::string& output)
{
    std::set<std::string> failed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string outcome, check;
        if (words >> outcome >> check && outcome == "fail")
            failed.insert(check);
    }
    return failed;
}

struct Validate : ::testing::TestWithParam<Case> {
    void SetUp() override
    {
        if (!pluginBuilt(GetParam().library))
            GTEST_SKIP() << GetParam().library << " is not built";
    }
};

TEST_P(Validate, FailsExactlyTheChecksTheLibraryBreaks)
{
    const Case& c = GetParam();
    const Report& run = Reports::of(c.library);
    EXPECT_EQ(failedChecks(run.output), c.failing) << run.output;
    EXPECT_EQ(run.exitCode, c.failing.empty() ? 0 : 1) << run.output;
    const std::string summary = ", " + std::to_string(c.failing.size()) + " failed";
    EXPECT_NE(run.output.find(summary), std::string::npos) << run.output;
    EXPECT_NE(run.json.find("\"failed\": " + std::to_string(c.failing.size())), std::string::npos) << run.json;
    EXPECT_NE(run.json.find("\", \"seconds\": "), std::string::npos) << run.json;
    // Every group says it starts and reports, whatever another group did.
    for (const char* group : {"exports", "init", "slots", "block", "processing", "threads", "window", "speed"}) {
        const bool runs = !c.only || std::string(c.only) == group;
        EXPECT_EQ(run.output.find("fxrack: validate: " + std::string(group) + " (") != std::string::npos, runs)
            << group << "\n" << run.output;
        EXPECT_EQ(run.output.find("  " + std::string(group) + ".") != std::string::npos, runs) << group << "\n"
                                                                                             << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, Validate, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.library;
    name = name.substr(name.rfind('/') + 1);
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    return name;
});

TEST(ValidateReport, EachGroupIsAnnouncedAsItStarts)
{
    const Report& run = Reports::of("PELKO");
    size_t last = 0;
    for (const char* group : {"exports (1 of 8)", "block (4 of 8)", "speed (8 of 8)"}) {
        const size_t at = run.output.find(std::string("fxrack: validate: ") + group);
        EXPECT_NE(at, std::string::npos) << group << "\n" << run.output;
        EXPECT_GT(at, last) << group;
        last = at;
    }
}

TEST(ValidateReport, ACrashNamesItsExceptionAndTheOtherGroupsStillRun)
{
    const Report& run = Reports::of("test/TESTFX_CRASHES_ON_BLOCK");
    EXPECT_NE(run.output.find("fail  block.random"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("crashed with exception 0xC0000005"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pass  block.other-lengths"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pass  speed."), std::string::npos) << run.output;
}

// Each fault named by its cause on the line of the check that met it, and a
// call that hung once skips the later checks that need it, so the run ends
// soon after the stall limit.
TEST(ValidateReport, EachFaultIsNamedByItsCauseInBoundedTime)
{
    const struct {
        const char* library;
        std::vector<std::string> says;
        double seconds;  // the longest the run may take
    } faults[] = {
        {"test/TESTFX_HANGS_IN_WINDOW",
         {"fail  init.record", "FXOpenSetup has run 3.", "without returning, waiting and using no processor time",
          "skip  window.every-slot", "needs FXOpenSetup, which did not return in init.record"},
         60},
        {"test/FAULTGAIN_BOX_IN_INIT",
         {"fail  init.name", "FXInit has shown a message box \"Fault Gain: This trial version has expired.\" and "
                             "waits for a click",
          "skip  init.record"},
         15},
        {"test/FAULTGAIN_SPINS_IN_PROCESS",
         {"fail  processing.passthrough", "FXProcessBuffer has run 2.",
          "-frame buffer (", " ms of audio) without returning, busy on the processor all the while",
          "skip  processing.rates"},
         15},
        {"test/FAULTGAIN_THROWS_IN_PROCESS",
         {"fail  processing.passthrough",
          "FXProcessBuffer ended the process (a C++ exception: gain table: slot out of range)"},
         15},
        {"test/FAULTGAIN_DEADLOCKS",
         {"fail  threads.edit-while-processing", "FXProcessBuffer", "FXOpenSetup", " wait for each other (deadlock)"},
         15},
        {"test/FAULTGAIN_SHARES_SETTINGS",
         {"fail  processing.settings-isolation", "slot 1's settings changed slot 0's sound: with slot 1's record "
                                                 "bytes 0-1 at 25 instead of 50, slot 0 differs from frame 0"},
         15},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.library);
        if (!pluginBuilt(f.library))
            continue;
        const Report& run = Reports::of(f.library);
        for (const std::string& text : f.says)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        EXPECT_LT(run.seconds, f.seconds) << run.output;
    }
}

TEST(ValidateReport, BadArgumentsGetOneLineAndExitCodeTwo)
{
    ScratchDir dir;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"validate", dir.file("missing.dll")}, "missing.dll: no such file"},
        {{"validate"}, "validate needs PLUGIN.dll"},
        {{"validate", pluginPath("PELKO"), "--min-speed", "fast"}, "--min-speed fast: expected a number"},
        {{"validate", pluginPath("PELKO"), "--frobnicate"}, "--frobnicate: unknown option"},
        {{"validate", pluginPath("PELKO"), "--only", "init,frobs"}, "--only init,frobs: no group \"frobs\""},
        // Files that are no plug-in of this interface, before any group runs.
        {{"validate", dir.file("take.wav")}, "take.wav is a WAV file, not a plug-in"},
        {{"validate", dir.file("notes.txt")}, "not a plug-in of this interface: "},
        {{"validate", std::string(system) + "\\kernel32.dll"},
         "not a plug-in of this interface: " + std::string(system) + "\\kernel32.dll has none of the 20 exports"},
    };
    const std::string wav = riff(chunk("fmt ", fmtBody(1, 2, 16)) + chunk("data", samples(400)));
    const std::string text = "FXInit FXShutDown\n";
    std::string why;
    ASSERT_TRUE(fxrack::writeFileReplacing(dir.file("take.wav"), wav.data(), wav.size(), &why)) << why;
    ASSERT_TRUE(fxrack::writeFileReplacing(dir.file("notes.txt"), text.data(), text.size(), &why)) << why;
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runFxrack(c.args, &output), 2) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

}  // namespace
