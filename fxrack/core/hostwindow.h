// The host window that owns a setup window, and the names of the host
// messages it receives.
#pragma once

#include <windows.h>

#include <string>

namespace fxrack {

// A top-level window of a class registered for it, at (20, 20); the title
// in UTF-8.
HWND createHostWindow(const char* className, WNDPROC procedure, const std::string& title, DWORD style, int width,
                      int height);
// The setup window that `host` owns, or null.
HWND setupWindowOwnedBy(HWND host);
// The name of a registered host message, or null.
const char* hostMessageName(WPARAM id);

}  // namespace fxrack
