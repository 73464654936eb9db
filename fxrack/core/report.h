// How every command reports: errors and warnings as one line on stderr,
// notices unless --quiet, summaries on stdout unless --quiet, a progress or status line on
// a terminal, and one table of exit codes.
#pragma once

#include <string>

namespace fxrack {

enum ExitCode : int {
    exitDone = 0,
    exitWriteFailed = 1,  // an output could not be written; it is left as it was
    exitCheckFailed = 1,  // validate: a check failed
    exitBadInput = 2,     // bad arguments or input, or an output refused
    exitPluginFailed = 3,  // the plug-in crashed or broke the calling convention; the line names the call
    exitInterrupted = 130,
};

// "exit codes: ..." for the usage and every command's --help, from the table.
std::string exitCodesText();

// LF line endings and UTF-8 on both streams; call once, first.
void startReporting();
void setQuiet(bool quiet);
bool quiet();

// "fxrack: MESSAGE" on stderr, whatever --quiet says; returns `code`.
int fail(const std::string& message, int code = exitBadInput);
// Something taken leniently or worth knowing; the run goes on.
void notice(const std::string& message);
// "fxrack: warning: MESSAGE" on stderr, also under --quiet: the output is
// written but damaged (clipped), as sox warns of clipping under -q too.
void warning(const std::string& message);
// A command's result line on stdout, unless --quiet.
void summary(const std::string& line);
// From now on summaries go to stderr: standard output carries data.
void summariesToStderr();
// printf into a string, for the lines above.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line on stderr that rewrites itself, shown only on a terminal and not
// under --quiet; notices clear it first.
void showStatus(const std::string& line);
void clearStatus();
bool stderrIsTerminal();

// The progress of work that takes more than a moment: shown once it has
// taken half a second, redrawn at most five times a second.
class Progress {
public:
    explicit Progress(std::string what) : what_(std::move(what)) {}
    ~Progress() { clearStatus(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(double fraction);
    // Work whose end is not known: "WHAT DETAIL".
    void update(const std::string& detail);

private:
    std::string what_;
    double started_ = -1, shown_ = 0;
};

}  // namespace fxrack
