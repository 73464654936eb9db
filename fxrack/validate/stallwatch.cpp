#include "validate/stallwatch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/plugincall.h"

namespace fxrack {

namespace {

double limit = 10;
ULONGLONG groupDeadline = 0;
StallReport reportStall = nullptr;

constexpr ULONGLONG pollMs = 100;
// A thread that spins gets the processor nearly all the time here (Wine gave
// one 0.99 s of each second), one that waits none; a loaded machine with
// more runnable threads than processors gives a spinning one less.
constexpr double busyShare = 0.2;
constexpr size_t maxCalls = 64;

double cpuSeconds(DWORD threadId)
{
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    FILETIME created, exited, kernel, user;
    double seconds = 0;
    if (thread && GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        seconds = double(ticks(kernel) + ticks(user)) / 1e7;
    }
    if (thread)
        CloseHandle(thread);
    return seconds;
}

// A call as the watchdog first saw it, for the processor time used since.
struct Watched {
    DWORD thread;
    ULONGLONG since, seenAt;
    double cpuWhenSeen;
};

struct Dialog {
    DWORD thread;
    std::string text;
};

BOOL CALLBACK collectText(HWND child, LPARAM p)
{
    char name[32] = "", text[512] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
        auto* all = reinterpret_cast<std::string*>(p);
        *all += (all->empty() ? "" : " ") + std::string(text);
    }
    return TRUE;
}

// The visible dialogs of this process (a message box is one), with their
// title and text.
BOOL CALLBACK collectDialog(HWND window, LPARAM p)
{
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || lstrcmpA(name, "#32770") != 0)
        return TRUE;
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    std::string text;
    EnumChildWindows(window, collectText, reinterpret_cast<LPARAM>(&text));
    reinterpret_cast<std::vector<Dialog>*>(p)->push_back(
        {thread, std::string(title) + (title[0] && !text.empty() ? ": " : "") + text});
    return TRUE;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// "on a 4096-frame buffer (93 ms of audio)", from the record the call reads.
std::string bufferText(const CallInProgress& call)
{
    const FXHostInfo* r = call.record;
    if (!r || std::string(call.exportName) != "FXProcessBuffer" || r->channels == 0 || r->bytesPerSample == 0)
        return "";
    const uint32_t frames = r->bufferBytes / r->channels / r->bytesPerSample;
    char text[96];
    std::snprintf(text, sizeof text, " on a %u-frame buffer (%.0f ms of audio)", unsigned(frames),
                  r->sampleRate ? frames * 1000.0 / r->sampleRate : 0.0);
    return text;
}

// What the calls in progress are doing, the longest first.
void diagnose(std::vector<CallInProgress> calls, const std::vector<Watched>& watched, bool timeUp)
{
    const ULONGLONG now = GetTickCount64();
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.since < b.since; });
    // The calls that have been running for a while: a deadlock's other side
    // entered its call at about the same time as the first.
    std::vector<CallInProgress> stalled;
    for (const auto& c : calls)
        if (now - c.since >= 1000 || stalled.empty())
            stalled.push_back(c);
    std::vector<double> busy;  // the share of each call's time its thread spent on the processor
    for (const auto& c : stalled) {
        double share = 0;
        for (const Watched& w : watched)
            if (w.thread == c.thread && w.since == c.since && now > w.seenAt)
                share = (cpuSeconds(c.thread) - w.cpuWhenSeen) / (double(now - w.seenAt) / 1000);
        busy.push_back(share);
    }
    std::vector<Dialog> dialogs;
    EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&dialogs));

    std::string names, diagnosis;
    for (const auto& c : stalled)
        names += (names.empty() ? "" : ",") + std::string(c.exportName);
    const CallInProgress& first = stalled.front();
    const std::string ran = secondsText(double(now - first.since) / 1000);
    for (const Dialog& d : dialogs)
        for (const auto& c : stalled)
            if (diagnosis.empty() && d.thread == c.thread)
                diagnosis = std::string(c.exportName) + " has shown a message box \"" + d.text +
                            "\" and waits for a click";
    const bool allIdle = std::all_of(busy.begin(), busy.end(), [](double share) { return share < busyShare; });
    if (diagnosis.empty() && stalled.size() >= 2 && allIdle) {
        std::string sides;
        for (size_t i = 0; i < stalled.size(); ++i)
            sides += std::string(i == 0 ? "" : i + 1 == stalled.size() ? " and " : ", ") + stalled[i].exportName;
        diagnosis = sides + " wait for each other (deadlock): their threads have waited " + ran +
                    " without using the processor";
    }
    if (diagnosis.empty())
        diagnosis = std::string(first.exportName) + " has run " + ran + bufferText(first) + " without returning, " +
                    (busy.front() >= busyShare ? "busy on the processor all the while"
                                         : "waiting and using no processor time");
    if (timeUp)
        diagnosis = "the group's time was up: " + diagnosis;
    reportStall(names, diagnosis);
    TerminateProcess(GetCurrentProcess(), 1);
}

DWORD WINAPI watch(void*)
{
    std::vector<Watched> watched;
    std::vector<CallInProgress> calls(maxCalls);
    for (;;) {
        Sleep(DWORD(pollMs));
        const int count = callsInProgress(calls.data(), int(calls.size()));
        const ULONGLONG now = GetTickCount64();
        std::vector<Watched> still;
        bool overdue = false;
        for (int i = 0; i < count; ++i) {
            const auto& c = calls[i];
            const auto known = std::find_if(watched.begin(), watched.end(), [&](const Watched& w) {
                return w.thread == c.thread && w.since == c.since;
            });
            still.push_back(known != watched.end() ? *known : Watched{c.thread, c.since, now, cpuSeconds(c.thread)});
            overdue = overdue || double(now - c.since) / 1000 >= limit;
        }
        watched = still;
        const bool timeUp = now >= groupDeadline;
        if (count > 0 && (overdue || timeUp))
            diagnose({calls.begin(), calls.begin() + count}, watched, timeUp && !overdue);
    }
}

}  // namespace

void watchForStalls(double limitSeconds, ULONGLONG deadline, StallReport report)
{
    limit = limitSeconds;
    groupDeadline = deadline;
    reportStall = report;
    CloseHandle(CreateThread(nullptr, 0, watch, nullptr, 0, nullptr));
}

}  // namespace fxrack
