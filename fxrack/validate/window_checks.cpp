// The setup window: opening and closing for every slot, what it does with
// the host's window fields, palette changes, GDI objects over many cycles,
// and edits through it while a worker thread processes.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>

#include "checks.h"
#include "gdicount.h"
#include "support.h"

namespace validate {

namespace {

constexpr uint32_t trackCount = 8;

// A started library whose windows the host window owns.
struct Subject {
    HostWindow host;
    Instance in;
    std::string why;
    bool ready = false;
    explicit Subject(const Options& o, int slots)
    {
        if (!host.window) {
            why = "cannot create the host window (is there a display?)";
            return;
        }
        in.info->trackCount = trackCount;
        ready = in.start(o.plugin, false, host.window, host.focusTarget, &why);
        for (int i = 0; ready && i < slots; ++i)
            in.reserve();
    }
};

std::string titleOf(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The number the title ends with, or -1.
long trailingNumber(const std::string& title)
{
    size_t at = title.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(title[at - 1])))
        --at;
    return at == title.size() || title.size() - at > 9 ? -1 : std::stol(title.substr(at));
}

std::vector<HWND> visibleOwned(HWND owner)
{
    std::vector<HWND> visible;
    for (HWND w : ownedWindows(owner))
        if (IsWindowVisible(w))
            visible.push_back(w);
    return visible;
}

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

// ---- threads

// A library starts no threads, and none of its may outlive FXShutDown: its
// code goes with FreeLibrary. Threads that start in the library and are
// still there after FXShutDown are ended before the library is unloaded, so
// that the rest of the group runs.
Verdict threadsAfterShutDown(const Options& o, int)
{
    size_t left = 0;
    {
        Subject s(o, 2);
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
    Subject s(o, 1);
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

// ---- window

Verdict everySlot(const Options& o, int)
{
    Subject s(o, 44);
    if (!s.ready)
        return fail(s.why);
    for (int slot = 0; slot < 44; ++slot) {
        s.in.info->track = uint32_t(slot);
        s.in.fx().FXOpenSetup(slot);
        const std::vector<HWND> opened = visibleOwned(s.host.window);
        const size_t open = opened.size();
        char className[64] = "";
        if (open == 1)
            GetClassNameA(opened[0], className, sizeof className);
        s.in.fx().FXCloseSetup();
        pumpMessages();
        if (open != 1)
            return fail("slot " + std::to_string(slot) + ": " + std::to_string(open) + " windows opened, expected 1");
        // Hosts find the setup window by its class.
        if (std::strcmp(className, fxhost::setupWindowClass) != 0)
            return fail("slot " + std::to_string(slot) + ": the setup window's class is \"" + className +
                        "\", not \"" + fxhost::setupWindowClass + "\", by which hosts find it");
        if (!ownedWindows(s.host.window).empty())
            return fail("slot " + std::to_string(slot) + ": the window stayed after FXCloseSetup");
    }
    return pass("44 windows opened and closed");
}

Verdict hostFields(const Options& o, int)
{
    Subject s(o, 2);
    if (!s.ready)
        return fail(s.why);
    const auto& fx = s.in.fx();
    const std::vector<uint8_t> palette(reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette)),
                                       reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette)) + 4 + 1024);
    for (uint32_t track : {0u, 7u, 8u, 11u}) {
        s.in.info->track = track;
        s.host.clear();
        fx.FXOpenSetup(1);
        const std::vector<HWND> open = visibleOwned(s.host.window);
        if (open.size() != 1)
            return fail("track " + std::to_string(track) + ": no window owned by the host window");
        const long expected = track < trackCount ? long(track) + 1 : long(track - trackCount) + 1;
        const std::string title = titleOf(open[0]);
        if (trailingNumber(title) != expected)
            return fail("track " + std::to_string(track) + " of " + std::to_string(trackCount) + ": the title \"" +
                        title + "\" does not end in " + std::to_string(expected));
        if (s.host.received("OrlToggleAccel") != 1)
            return fail("opening sent " + std::to_string(s.host.received("OrlToggleAccel")) +
                        " OrlToggleAccel, expected 1");
        SendMessageA(open[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
        SendMessageA(open[0], WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
        if (GetFocus() != s.host.focusTarget)
            return fail("a right click did not give the focus to focusWindow");
        if (s.host.received("OrlToggleMTPlay") != 1)
            return fail("a right click sent " + std::to_string(s.host.received("OrlToggleMTPlay")) +
                        " OrlToggleMTPlay, expected 1");
        fx.FXOpenSetup(0);  // replaces the open window
        fx.FXCloseSetup();
        fx.FXCloseSetup();
        pumpMessages();
        if (s.host.received("OrlToggleAccel") != 4)
            return fail("open, open, close, close sent " + std::to_string(s.host.received("OrlToggleAccel")) +
                        " OrlToggleAccel in all, expected 4");
    }
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(uintptr_t(s.in.info->gdiObject))) == 0)
        return fail("the host's gdiObject was deleted");
    if (!std::equal(palette.begin(), palette.end(), reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette))))
        return fail("the host's logPalette was written");
    return pass("owned by hostWindow, titled by track and trackCount, one OrlToggleAccel per open and close, "
                "right click to focusWindow, gdiObject and logPalette left alone");
}

struct Colours {
    LOGPALETTE head;
    PALETTEENTRY more[255];
};

Colours coloursNumber(int n)
{
    Colours c{};
    c.head.palVersion = 0x300;
    c.head.palNumEntries = n % 2 ? 16 : 256;
    for (int i = 0; i < c.head.palNumEntries; ++i)
        (&c.head.palPalEntry[0])[i] = PALETTEENTRY{BYTE(i * 7 + n), BYTE(255 - i), BYTE(i * 3), 0};
    return c;
}

Verdict paletteChanges(const Options& o, int)
{
    Subject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    Colours a = coloursNumber(1), b = coloursNumber(2);
    const auto& fx = s.in.fx();
    s.in.info->logPalette = uint32_t(uintptr_t(&a));
    fx.FXChangePalette();
    fx.FXOpenSetup(0);
    const LOGPALETTE* const changes[] = {&b.head, &a.head, nullptr, &b.head};
    for (const LOGPALETTE* next : changes) {
        s.in.info->logPalette = uint32_t(uintptr_t(next));
        fx.FXChangePalette();
        const std::vector<HWND> open = visibleOwned(s.host.window);
        if (open.size() != 1)
            return fail(std::string("after a palette change") + (next ? "" : " to no palette") +
                        " the setup window is gone");
        RedrawWindow(open[0], nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages();
    }
    fx.FXCloseSetup();
    s.in.info->logPalette = 0;
    fx.FXChangePalette();
    s.in.info->logPalette = uint32_t(uintptr_t(&b));
    fx.FXChangePalette();
    return pass("16- and 256-colour palettes and none, with the window open and closed");
}

Verdict gdiObjects(const Options& o, int)
{
    Subject s(o, 44);
    if (!s.ready)
        return fail(s.why);
    Colours colours[2] = {coloursNumber(3), coloursNumber(4)};
    auto cycle = [&](int i) {
        const auto& fx = s.in.fx();
        fx.FXOpenSetup(i % 44);
        for (HWND w : ownedWindows(s.host.window))
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        s.in.info->logPalette = uint32_t(uintptr_t(&colours[i % 2]));
        fx.FXChangePalette();
        fx.FXOpenSetup((i + 1) % 44);
        pumpMessages();
        fx.FXCloseSetup();
        if (i % 10 == 9) {  // and the library's own objects, from FXInit to FXShutDown
            fx.FXShutDown();
            fx.FXInit(s.in.info);
            for (int slot = 0; slot < 44; ++slot)
                fx.FXGetNextParams();
        }
        pumpMessages();
    };
    cycle(0);  // the system's own caches fill on first use
    const long before = fxhost::gdiObjectCount();
    if (before < 0)
        return warn("this system gives no count of GDI objects");
    const int cycles = o.quick ? 20 : 100;
    for (int i = 1; i <= cycles; ++i)
        cycle(i);
    const long after = fxhost::gdiObjectCount();
    if (after != before)
        return fail(std::to_string(before) + " GDI objects before, " + std::to_string(after) + " after " +
                    std::to_string(cycles) + " cycles of open, palette change, open, close");
    return pass(std::to_string(before) + " GDI objects before and after " + std::to_string(cycles) +
                " cycles of open, palette change, open, close, and init and shut-down");
}

const Check threadChecks[] = {{"threads.after-shut-down", threadsAfterShutDown, 0},
                              {"threads.edit-while-processing", editWhileProcessing, 0}};
const Check windowChecks[] = {
    {"window.every-slot", everySlot, 0},
    {"window.host-fields", hostFields, 0},
    {"window.palette", paletteChanges, 0},
    {"window.gdi", gdiObjects, 0},
};

}  // namespace

const Group threadsGroup{"threads", threadChecks, int(sizeof threadChecks / sizeof threadChecks[0]), true};
const Group windowGroup{"window", windowChecks, int(sizeof windowChecks / sizeof windowChecks[0]), true};

}  // namespace validate
