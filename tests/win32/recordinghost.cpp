#include "recordinghost.h"

#include "hostmsgnames.h"

namespace {

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<RecordingHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_COMMAND && host && lParam == 0) {
        Notice notice{"WM_COMMAND " + std::to_string(wParam), GetFocus(), false};
        for (const char* name : hostMessageNames)
            if (wParam == RegisterWindowMessageA(name))
                notice.name = name;
        HWND setup = setupWindowOf();
        notice.setupVisible = setup && IsWindowVisible(setup);
        host->received.push_back(notice);
        if (host->onNotice)
            host->onNotice(notice);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

RecordingHost::RecordingHost()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "FXTESTHOST";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "FXTESTHOST", "test host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    focusTarget = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, window, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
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
    if (!plugin.load(pluginPath(library), &why)) {
        ADD_FAILURE() << why;
        return;
    }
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
    for (HWND w = FindWindowExA(nullptr, nullptr, "FX32MODULE", nullptr); w;
         w = FindWindowExA(nullptr, w, "FX32MODULE", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

void pumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

RECT frameOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

long gdiObjectCount() { return fxrack::gdiObjectCount(); }
