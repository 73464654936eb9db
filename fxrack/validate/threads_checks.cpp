// Threads: none of the library's may outlive FXShutDown, and edits through the
// setup window while a worker thread processes.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>

#include "validate/check_text.h"
#include "validate/checks.h"
#include "validate/host_window.h"
#include "validate/instance.h"
#include "validate/subject.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

struct ChildControls {
    std::vector<HWND> edits, trackbars;
};

BOOL CALLBACK collectControl(HWND child, LPARAM p)
{
    auto* c = reinterpret_cast<ChildControls*>(p);
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Edit") == 0)
        c->edits.push_back(child);
    else if (_stricmp(name, TRACKBAR_CLASSA) == 0)
        c->trackbars.push_back(child);
    return TRUE;
}

ChildControls childControls(HWND window)
{
    ChildControls found;
    EnumChildWindows(window, collectControl, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What a user does: types into each edit field and leaves it, drags each
// trackbar to an end. `round` picks the text and the end.
void editAsUser(const ChildControls& controls, HWND elsewhere, int round)
{
    for (HWND edit : controls.edits) {
        SetWindowTextA(edit, round % 2 ? "0" : "100000");
        SetFocus(edit);
        SetFocus(elsewhere);
    }
    for (HWND trackbar : controls.trackbars) {
        const LRESULT low = SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0);
        const LRESULT high = SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0);
        const LRESULT position = round % 2 ? low : high;
        const UINT message = (GetWindowLongA(trackbar, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
        SendMessageA(GetParent(trackbar), message, MAKEWPARAM(TB_THUMBTRACK, position), LPARAM(trackbar));
        SendMessageA(GetParent(trackbar), message, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(trackbar));
    }
    pumpMessages();
}

// A library starts no threads, and none of its may outlive FXShutDown: its
// code goes with FreeLibrary. Threads that start in the library and are
// still there after FXShutDown are ended before the library is unloaded, so
// that the rest of the group runs.
Verdict threadsAfterShutDown(const Options& o, int)
{
    size_t left = 0;
    {
        WindowSubject s(o, 2);
        if (!s.ready)
            return fail(s.why);
        std::vector<uint8_t> audio = noiseBytes(4096, stereo16, 5);
        processRun(s.in, 0, audio, stereo16, 1024, 0);
        s.in.fx().FXOpenSetup(1);
        pumpMessages();
        s.in.fx().FXCloseSetup();
        pumpMessages();
        s.in.shutDown();
        Sleep(50);  // a thread the library signals to end has the time to
        left = endThreadsOf(s.in.plugin.module);
    }
    if (left > 0)
        return fail(std::to_string(left) + " thread" + (left == 1 ? "" : "s") +
                    " the library started still running after FXShutDown (ended by the check before unloading)");
    return pass("no thread of the library's own after FXShutDown");
}

std::string counted(size_t n, const char* thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

struct Worker {
    Instance* in;
    int slot;
    std::atomic<bool> stop{false};
    std::atomic<long> buffers{0};
    static DWORD WINAPI run(void* self)
    {
        auto* w = static_cast<Worker*>(self);
        std::vector<uint8_t> audio = noiseBytes(1024, stereo16, 61);
        std::vector<uint8_t> buffer = audio;
        beginProcess(*w->in, w->slot, stereo16);
        for (uint32_t position = 0; !w->stop; position += 1024) {
            processCopy(*w->in, w->slot, buffer.data(), uint32_t(buffer.size()), stereo16, position);
            ++w->buffers;
        }
        w->in->fx().FXEndProcess(w->slot);
        return 0;
    }
};

Verdict editWhileProcessing(const Options& o, int)
{
    WindowSubject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    std::vector<uint8_t> before, after;
    const uint32_t length = s.in.send(&before);
    Worker worker{&s.in, 0};
    HANDLE thread = CreateThread(nullptr, 0, Worker::run, &worker, 0, nullptr);
    // A check skipped halfway (a call it needs hung earlier) leaves through
    // an exception: the worker is stopped before the library goes.
    struct StopOnLeaving {
        Worker& worker;
        HANDLE thread;
        ~StopOnLeaving()
        {
            if (std::uncaught_exceptions() == 0)
                return;
            worker.stop = true;
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
    } stopOnLeaving{worker, thread};
    const int cycles = o.quick ? 8 : 40;
    ChildControls controls;
    long duringWindow = 0;
    for (int round = 0; round < cycles; ++round) {
        const long start = worker.buffers;
        s.in.fx().FXOpenSetup(0);
        const std::vector<HWND> open = visibleOwned(s.host.window);
        if (open.size() == 1) {
            controls = childControls(open[0]);
            editAsUser(controls, s.host.focusTarget, round);
        }
        Sleep(5);
        s.in.fx().FXCloseSetup();
        pumpMessages();
        duringWindow += worker.buffers - start;
    }
    worker.stop = true;
    // Pumping while waiting: a message the worker's calls send must not hold it.
    bool finished = false;
    for (const ULONGLONG until = GetTickCount64() + 10000; !finished && GetTickCount64() < until;) {
        finished = MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0;
        pumpMessages();
    }
    CloseHandle(thread);
    if (!s.host.fromOtherThreads.empty())
        return fail("the library sent " + joined(s.host.fromOtherThreads) +
                    "; host messages belong to the setup window's thread");
    if (!finished)
        return fail("the worker thread did not finish its buffer within 10 s of the window's last close");
    const bool changed =
        s.in.send(&after) != length || !std::equal(before.begin(), before.begin() + length, after.begin());
    const std::string done = std::to_string(worker.buffers) + " buffers on a worker thread while the window opened " +
                             std::to_string(cycles) + " times";
    if (controls.edits.empty() && controls.trackbars.empty())
        return pass(done + "; no edit field or trackbar to edit");
    const std::string edited = done + ", " + counted(controls.edits.size(), "edit field") + " and " +
                               counted(controls.trackbars.size(), "trackbar") + " edited";
    if (duringWindow == 0)
        return warn(edited + ", but the worker processed nothing while the window was open");
    if (!changed)
        return warn(edited + ", but the block did not change");
    if (s.host.received("OrlSetEDLModify") == 0)
        return warn(edited + ", but the host heard of no edit");
    return pass(edited + "; the block changed and the host heard of it");
}

const Check threadChecks[] = {{"threads.after-shut-down", threadsAfterShutDown, 0},
                              {"threads.edit-while-processing", editWhileProcessing, 0}};

}  // namespace

const Group threadsGroup{"threads", threadChecks, int(sizeof threadChecks / sizeof threadChecks[0]), true};

}  // namespace fxrack
