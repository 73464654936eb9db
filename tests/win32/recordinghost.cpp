/*
 * Gives tests a real host window and a plug-in initialised against it. Command messages sent to
 * the window are turned into notices and kept in order on the recording host, where tests read
 * them back by name. The hosted plug-in gets that window's handles through its info record before
 * FXInit, and closes its setup window before shutting down.
 */
#include "recordinghost.h"

#include "core/hostwindow.h"

namespace {

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<RecordingHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Control notifications carry the control's handle in lParam, so only commands without one are
    // recorded. The host pointer is null until it has been stored in the window.
    if (message == WM_COMMAND && host && lParam == 0) {
        const char* known = fxrack::hostMessageName(wParam);
        Notice notice{known ? known : "WM_COMMAND " + std::to_string(wParam), GetFocus(), false};
        HWND setup = setupWindowOf();
        notice.setupVisible = setup && IsWindowVisible(setup);
        // Stored before the callback runs, so the callback already finds the notice in the list.
        host->received.push_back(notice);
        if (host->onNotice)
            host->onNotice(notice);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

RecordingHost::RecordingHost()
{
    window = fxrack::createHostWindow("FXTESTHOST", hostProc, "test host", WS_OVERLAPPEDWINDOW, 300, 200, 0, 0, this);
    focusTarget = fxrack::createFocusTarget(window);
}

RecordingHost::~RecordingHost()
{
    if (window)
        DestroyWindow(window);
}

std::vector<std::string> RecordingHost::names() const
{
    std::vector<std::string> out;
    for (const Notice& n : received)
        out.push_back(n.name);
    return out;
}

HostedPlugin::HostedPlugin(const std::string& library, uint32_t trackCount) : info(fxrack::defaultHostInfo(44100))
{
    std::string why;
    // A failed load fails the test without stopping it; ready is not set, so the destructor makes
    // no plug-in calls.
    if (!plugin.load(pluginPath(library), &why)) {
        ADD_FAILURE() << why;
        return;
    }
    // Window handles have 32 significant bits, so the narrowing loses nothing.
    info.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.window));
    info.focusWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.focusTarget));
    info.trackCount = trackCount;
    ready = plugin.fx.FXInit(&info) != nullptr;
}

HostedPlugin::~HostedPlugin()
{
    if (ready) {
        plugin.fx.FXCloseSetup();
        plugin.fx.FXShutDown();
    }
}

int HostedPlugin::reserve()
{
    plugin.fx.FXGetNextParams();
    return info.slot;
}

HWND setupWindowOf()
{
    // Windows of the same class in other processes are passed over, so a setup window open
    // elsewhere is not mistaken for this one.
    for (HWND w = FindWindowExA(nullptr, nullptr, "FX32MODULE", nullptr); w;
         w = FindWindowExA(nullptr, w, "FX32MODULE", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

RECT frameOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

long gdiObjectCount() { return fxrack::gdiObjectCount(); }
