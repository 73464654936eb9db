// The host window that owns a setup window, and the names of the host
// messages it receives.
#pragma once

#include <windows.h>

#include <string>

namespace fxrack {

// A top-level window of a class registered for it, at (x, y); the title in
// UTF-8. `owner` is kept as the window's user data, for `procedure` to find.
// The class is a Unicode one: its procedure ends in DefWindowProcW.
HWND createHostWindow(const char* className, WNDPROC procedure, const std::string& title, DWORD style, int width,
                      int height, int x = 20, int y = 20, void* owner = nullptr);
// A child edit of the host's, handed over as the focus window: where a
// setup window gives the keyboard back.
HWND createFocusTarget(HWND host);
// The setup window that `host` owns, or null.
HWND setupWindowOwnedBy(HWND host);
// Dispatches what is queued for this thread.
void pumpMessages();
// The name of a registered host message, or null.
const char* hostMessageName(WPARAM id);

}  // namespace fxrack
