#include "core/report.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>

namespace fxrack {

namespace {

bool quietRun = false;
FILE* summaryStream = stdout;
size_t statusWidth = 0;  // of the status line on stderr, 0 when none is shown

// exitCheckFailed shares code 1 with exitWriteFailed, so one row describes both.
const struct {
    int code;
    const char* meaning;
} exitCodes[] = {
    {exitDone, "done"},
    {exitWriteFailed, "an output could not be written (it is left as it was), or a validate check failed"},
    {exitBadInput, "bad arguments, an unreadable input, or an output fxrack refuses to write"},
    {exitPluginFailed, "the plug-in crashed or broke the calling convention (the line names the call)"},
    {exitInterrupted, "interrupted (Ctrl-C)"},
};

double secondsNow() { return double(GetTickCount64()) / 1000; }

}  // namespace

std::string exitCodesText()
{
    std::string line;
    // Each entry starts with a space and all but the first with a semicolon before it: " 0 done; 1
    // an output ...".
    for (const auto& e : exitCodes)
        line += std::string(line.empty() ? "" : ";") + " " + std::to_string(e.code) + " " + e.meaning;
    // Wrapped at the words, under 80 columns.
    std::string wrapped, current = "exit codes:";
    size_t at = 0;
    while (at < line.size()) {
        const size_t next = line.find(' ', at + 1);
        // A word keeps its leading space. The space added at a break therefore indents
        // continuation lines by two.
        const std::string word = line.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (current.size() + word.size() > 79) {
            wrapped += current + "\n";
            current = " " + word;
        } else {
            current += word;
        }
        at = next == std::string::npos ? line.size() : next;
    }
    return wrapped + current + "\n";
}

void startReporting()
{
    SetConsoleOutputCP(CP_UTF8);
    // Text mode would end lines with CR LF, which scripts read as part of the line.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void setQuiet(bool quiet) { quietRun = quiet; }
bool quiet() { return quietRun; }

// A console, not NUL or another character device that _isatty takes for one.
bool stderrIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void clearStatus()
{
    if (statusWidth == 0)
        return;
    // Overwrites the old text with as many spaces and returns to the first column.
    std::fprintf(stderr, "\r%*s\r", int(statusWidth), "");
    statusWidth = 0;
}

void showStatus(const std::string& line)
{
    if (quietRun || !stderrIsTerminal())
        return;
    const size_t width = line.size();
    // A shorter line is padded to cover the old one: after 20 characters, 15 new ones get 5
    // spaces. The second print then puts the cursor back behind the text.
    std::fprintf(stderr, "\r%s%*s", line.c_str(), int(statusWidth > width ? statusWidth - width : 0), "");
    if (statusWidth > width)
        std::fprintf(stderr, "\r%s", line.c_str());
    // Even an empty line counts as 1, since 0 would mean that no status is shown.
    statusWidth = width > 0 ? width : 1;
}

int fail(const std::string& message, int code)
{
    clearStatus();
    // Standard output is buffered; flushing it first keeps earlier results ahead of the message
    // when both go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return code;
}

void notice(const std::string& message)
{
    if (quietRun)
        return;
    clearStatus();
    std::fflush(stdout);
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
}

void warning(const std::string& message)
{
    clearStatus();
    std::fflush(stdout);
    std::fprintf(stderr, "fxrack: warning: %s\n", message.c_str());
}

void summary(const std::string& line)
{
    if (quietRun)
        return;
    clearStatus();
    std::fputs((line + "\n").c_str(), summaryStream);
    std::fflush(summaryStream);
}

void summariesToStderr() { summaryStream = stderr; }

// The result is cut at 1023 characters.
std::string printed(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

void Progress::update(double fraction)
{
    char text[32];
    // `fraction` runs from 0 to 1: 0.5 gives " 50.0 %".
    std::snprintf(text, sizeof text, "%5.1f %%", 100 * fraction);
    update(std::string(text));
}

void Progress::update(const std::string& detail)
{
    const double now = secondsNow();
    // The half second counts from the first update, not from construction, so the first update
    // never draws.
    if (started_ < 0)
        started_ = now;
    if (now - started_ < 0.5 || now - shown_ < 0.2)
        return;
    shown_ = now;
    showStatus(what_ + " " + detail);
}

}  // namespace fxrack
