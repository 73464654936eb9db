/*
 * Gives the library a window to send its messages to and records their names. hostProc finds its
 * HostWindow through the window's user data, adds each name to names and describes those from
 * other threads in fromOtherThreads; received() and clear() work on names alone. The two search
 * functions list the windows that a given window owns.
 */
#include "validate/host_window.h"

#include <algorithm>

#include "core/hostwindow.h"
#include "core/plugincall.h"

namespace fxrack {

namespace {

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // A control's notification carries its handle in lParam, so those of a child such as the focus
    // edit go to the default handling.
    if (message == WM_COMMAND && host && lParam == 0) {
        const char* known = hostMessageName(wParam);
        const std::string name = known ? known : "WM_COMMAND " + std::to_string(wParam);
        if (InSendMessage()) {
            // The checks send nothing across threads: this came from a thread
            // of the library's own or from a call on a worker thread.
            ReplyMessage(0);
            const DWORD sender = threadInCall(GetCurrentThreadId());
            const char* call = sender ? callInProgress(sender) : nullptr;
            const std::string what = name + (call ? std::string(" from inside ") + call + " on another thread"
                                                  : std::string(" from a thread of the library's own"));
            // Each description is kept once, while names keeps repeats for received() to count.
            if (std::find(host->fromOtherThreads.begin(), host->fromOtherThreads.end(), what) ==
                host->fromOtherThreads.end())
                host->fromOtherThreads.push_back(what);
        }
        host->names.push_back(name);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HostWindow::HostWindow()
{
    window = createHostWindow("FXVALIDATEHOST", hostProc, "fxrack validate", WS_OVERLAPPEDWINDOW, 300, 200, 0, 0, this);
    if (window)
        focusTarget = createFocusTarget(window);
}

HostWindow::~HostWindow()
{
    // Takes the child focusTarget with it; Windows allows this only on the thread that made the
    // window.
    if (window)
        DestroyWindow(window);
}

int HostWindow::received(const char* name) const
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

void HostWindow::clear() { names.clear(); }

namespace {
struct OwnedSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK collectOwned(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<OwnedSearch*>(p);
    if (GetWindow(w, GW_OWNER) == s->owner)
        s->found.push_back(w);
    return TRUE;
}
}  // namespace

std::vector<HWND> ownedWindows(HWND owner)
{
    OwnedSearch search{owner, {}};
    // Lists the calling thread's windows, so call it on the thread where the setup windows were
    // opened.
    EnumThreadWindows(GetCurrentThreadId(), collectOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> visibleOwned(HWND owner)
{
    std::vector<HWND> visible;
    for (HWND w : ownedWindows(owner))
        if (IsWindowVisible(w))
            visible.push_back(w);
    return visible;
}

}  // namespace fxrack
