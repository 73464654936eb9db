/*
 * Renders a list of inputs by running this same executable once per input, several processes at a
 * time, and turns each one's captured output into a line for the user. batchJobs pairs inputs with
 * outputs and marks those that must not run; runBatch then works through that list in one polling
 * loop on one thread. Each Child carries its process and pipe handles and the text read so far,
 * from startChild until report has printed it or stopChild has ended it. A child's exit code feeds
 * the batch's result, which is the highest code seen.
 */
#include "render/batch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/hostfiles.h"
#include "core/report.h"

namespace fxrack {

namespace {

// The file name of a path, after its last separator.
std::string fileName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            text.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"')
            text.append(backslashes * 2 + 1, L'\\');
        else
            text.append(backslashes, L'\\');
        text += argument[i];
    }
    return text + L"\"";
}

// Drops empty lines and one carriage return per line, so "a\r\n\nb" gives "a" and "b". Callers may
// therefore take back() as the last line that says something.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// A render running in a child process, its two streams collected.
struct Child {
    // Points into the job list given to runBatch, which must stay in place while the child runs.
    const BatchJob* job = nullptr;
    std::string untouched;  // what an interrupt leaves of its output
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr, err = nullptr;
    std::string outText, errText;

    // Takes what both pipes hold now without blocking: ReadFile is called only after PeekNamedPipe
    // reports bytes, and for no more than it reports. It has to be called regularly while the
    // child runs, since a child writing to a full pipe stalls until someone reads.
    void drain()
    {
        for (auto [pipe, text] : {std::pair{out, &outText}, std::pair{err, &errText}}) {
            DWORD available = 0, got = 0;
            char chunk[4096];
            while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
                   ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) && got > 0)
                text->append(chunk, got);
        }
    }
    // There is no destructor, and copies of a Child share the same handles, so this must be called
    // exactly once, when the child is done with.
    void close()
    {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(out);
        CloseHandle(err);
    }
};

bool startChild(const std::wstring& self, const std::vector<std::string>& arguments, const BatchJob& job,
                Child* child)
{
    std::wstring line = quoted(self) + L" render";
    // The job's files go in right after the first argument: with arguments {p, x} the line reads:
    // self render p input output x. An empty list would leave both files out.
    for (size_t i = 0; i < arguments.size(); ++i) {
        line += L" " + quoted(widePath(arguments[i]));
        if (i == 0)
            line += L" " + quoted(widePath(job.input)) + L" " + quoted(widePath(job.output));
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outWrite = nullptr, errWrite = nullptr;
    if (!CreatePipe(&child->out, &outWrite, &inherit, 0) || !CreatePipe(&child->err, &errWrite, &inherit, 0))
        return false;
    // The pipes are created inheritable for the child's sake; the ends read here are taken out
    // again so that no child holds a copy.
    SetHandleInformation(child->out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child->err, HANDLE_FLAG_INHERIT, 0);
    // Standard input is the null device, so a child that reads it gets end of file at once instead
    // of waiting on the console.
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // CreateProcessW may write into its command line, hence the mutable buffer. Inheritance is on
    // because the three stream handles must reach the child.
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child->process);
    // The child has its own copies by now. Closing these before the next start keeps later
    // children from inheriting them.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    child->job = &job;
    child->untouched = untouchedOutputNote(job.output);
    return started;
}

// The file's line, and its notices before it; returns its exit code.
int report(Child& child, bool quiet)
{
    DWORD code = exitBadInput;
    GetExitCodeProcess(child.process.hProcess, &code);
    const std::string name = child.job->input;
    std::vector<std::string> errors = splitLines(child.errText);
    const std::vector<std::string> summary = splitLines(child.outText);
    const std::string prefix = "fxrack: ";
    // A message that names the file already is shown as it stands.
    auto plain = [&](std::string line) {
        // Strips the program prefix, then adds the file name if it is missing: for input a.wav,
        // both "fxrack: bad rate" and "a.wav: bad rate" come out as "a.wav: bad rate".
        line = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
        return line.rfind(name + ": ", 0) == 0 ? line : name + ": " + line;
    };
    std::string last;
    // On failure the last stderr line is taken as the error itself and held back, so that it is
    // printed after the notices, even under quiet.
    if (code != 0 && !errors.empty()) {
        last = plain(errors.back());
        errors.pop_back();
    }
    clearStatus();
    // Warnings name their file and are kept under --quiet, as in a single render.
    const std::string warning = prefix + "warning: ";
    for (const std::string& n : errors)
        if (n.rfind(warning, 0) == 0)
            std::fprintf(stderr, "%s\n", n.c_str());
        else if (!quiet)
            std::fprintf(stderr, "fxrack: %s\n", plain(n).c_str());
    if (code == 0 && !quiet)
        std::printf("%s -> %s: %s\n", name.c_str(), child.job->output.c_str(),
                    summary.empty() ? "done" : summary.back().c_str());
    else if (code != 0)
        std::fprintf(stderr, "fxrack: %s\n",
                     last.empty() ? (name + ": failed with exit code " + std::to_string(code)).c_str() : last.c_str());
    // Flushed per file, so each result shows up as its render ends even when stdout is redirected
    // and buffered.
    std::fflush(stdout);
    std::fflush(stderr);
    return int(code);
}

// Ends a running render at once, whatever it is doing, and removes the
// temporary output it was writing (named after its output and its process).
void stopChild(Child& child)
{
    TerminateProcess(child.process.hProcess, exitInterrupted);
    // TerminateProcess only starts the ending; the wait, at most a second, lets the process
    // release its files so that they can be deleted.
    WaitForSingleObject(child.process.hProcess, 1000);
    const std::wstring output = widePath(child.job->output);
    // For output out/a.wav and process 812 this matches out/a.wav.812-*.fxrack-tmp, so temporaries
    // of other processes are left alone.
    const std::wstring pattern = output + L"." + std::to_wstring(child.process.dwProcessId) + L"-*.fxrack-tmp";
    const size_t cut = output.find_last_of(L"/\\:");
    // The search returns bare file names, so the folder, with its separator, is put back before
    // deleting.
    const std::wstring folder = cut == std::wstring::npos ? L"" : output.substr(0, cut + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileW((folder + found.cFileName).c_str());
    while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

// Counts the logical processors of the current processor group, so a core running two threads
// counts as two.
int machineCores()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::max<int>(1, int(system.dwNumberOfProcessors));
}

// Returns one job per input, in input order; refused ones stay in the list with their reason.
// Folder "out" and input in/a.wav give out/a.wav.
std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder)
{
    std::vector<BatchJob> jobs;
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    for (const std::string& input : inputs) {
        BatchJob job{input, folder + (separated ? "" : "/") + fileName(input), ""};
        if (isStandardStream(input))
            job.refusal = "standard input cannot be one of several inputs";
        else if (sameFile(input, job.output))
            job.refusal = "would be its own output in " + folder + "; fxrack does not write over what it reads";
        // The first reason found wins. Earlier jobs are compared even if they were refused
        // themselves, so a third copy of an input is refused like the second.
        for (const BatchJob& before : jobs) {
            if (!job.refusal.empty())
                break;
            if (sameFile(before.input, input))
                job.refusal = "given twice";
            else if (sameFile(before.output, job.output))
                job.refusal = "its output " + job.output + " is already that of " + before.input;
        }
        jobs.push_back(job);
    }
    return jobs;
}

// `parallel` must be at least 1, or no job would ever be started and the loop would not end.
int runBatch(const std::vector<BatchJob>& jobs, const std::vector<std::string>& arguments, int parallel,
             bool quiet)
{
    watchInterrupts();
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    const std::wstring program(self, length);
    // The highest code wins whatever the order of finishing: codes 0, 2 and 1 would give 2.
    int worst = 0;
    std::vector<Child> running;
    size_t next = 0, finished = 0;
    Progress progress("rendering");
    while (next < jobs.size() || !running.empty()) {
        if (interruptedByUser()) {
            // The children have consoles of their own or none: an interrupt
            // sent to this process alone reaches none of them.
            for (Child& c : running) {
                stopChild(c);
                fail(c.job->input + ": interrupted; " + c.untouched);
                c.close();
            }
            return fail(printed("interrupted; %u of %u files done, %u stopped", unsigned(finished),
                                unsigned(jobs.size()), unsigned(running.size())),
                        exitInterrupted);
        }
        // Refused jobs and failed starts are reported here and take up no slot, so the loop goes
        // on to the next job at once. They raise `worst` but are not counted in `finished`.
        while (next < jobs.size() && int(running.size()) < parallel) {
            const BatchJob& job = jobs[next++];
            if (!job.refusal.empty()) {
                fail(job.input + ": " + job.refusal);
                worst = std::max(worst, int(exitBadInput));
                continue;
            }
            Child child;
            if (!startChild(program, arguments, job, &child)) {
                fail(job.input + ": cannot start a render (" + lastErrorText() + ")");
                worst = std::max(worst, int(exitBadInput));
                continue;
            }
            running.push_back(child);
        }
        progress.update(printed("%u of %u files, %u running", unsigned(finished), unsigned(jobs.size()),
                                unsigned(running.size())));
        // Happens when the last jobs were all refused or failed to start; there is nothing to wait
        // on, and the loop condition then ends the loop.
        if (running.empty())
            continue;
        std::vector<HANDLE> processes;
        for (const Child& c : running)
            processes.push_back(c.process.hProcess);
        // Returns as soon as one child ends, or after 20 ms, so that pipes are emptied and
        // interrupts noticed while long renders go on.
        WaitForMultipleObjects(DWORD(processes.size()), processes.data(), FALSE, 20);
        for (auto c = running.begin(); c != running.end();) {
            c->drain();
            // A zero timeout only asks whether this child has ended; several may have ended in the
            // same turn, so each is checked.
            if (WaitForSingleObject(c->process.hProcess, 0) != WAIT_OBJECT_0) {
                ++c;
                continue;
            }
            // The child may have written more between the first drain and its exit. Now that it
            // has ended, this picks up the rest before report looks for the last line.
            c->drain();
            worst = std::max(worst, report(*c, quiet));
            ++finished;
            c->close();
            c = running.erase(c);
        }
    }
    return worst;
}

}  // namespace fxrack
