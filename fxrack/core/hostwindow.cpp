// The host window a setup window belongs to, for every command that opens one.
#include "core/hostwindow.h"

#include "core/hostfiles.h"
#include "core/hostlib.h"
#include "hostmsgnames.h"

namespace fxrack {

// Registering a name again gives the same id, so asking once more serves as the lookup and no
// table of ids is kept.
const char* hostMessageName(WPARAM id)
{
    for (const char* name : hostMessageNames)
        if (id == RegisterWindowMessageA(name))
            return name;
    return nullptr;
}

HWND setupWindowOwnedBy(HWND host)
{
    // A null parent searches the top-level windows, and passing the last hit resumes after it. The
    // owner decides, as other hosts may have windows of this class open.
    for (HWND w = FindWindowExA(nullptr, nullptr, setupWindowClass, nullptr); w;
         w = FindWindowExA(nullptr, w, setupWindowClass, nullptr))
        if (GetWindow(w, GW_OWNER) == host)
            return w;
    return nullptr;
}

HWND createHostWindow(const char* className, WNDPROC procedure, const std::string& title, DWORD style, int width,
                      int height, int x, int y, void* owner)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    const std::wstring name = widePath(className);
    windowClass.lpszClassName = name.c_str();
    // On a later call with the same class name this fails, and the window gets the class as first
    // registered, with its first procedure.
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, name.c_str(), widePath(title).c_str(), style, x, y, width, height, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
    // Set after creation, so the procedure finds no owner yet in messages sent during
    // CreateWindowExW, such as WM_CREATE.
    if (window && owner)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

void pumpMessages()
{
    MSG msg;
    // Returns once the queue is empty instead of waiting for more.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HWND createFocusTarget(HWND host)
{
    return CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, host, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

}  // namespace fxrack
