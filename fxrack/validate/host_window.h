// The host window: owns the setup windows, takes the focus back on a right
// click and counts every registered host message it receives, by name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/hostwindow.h"

namespace fxrack {

struct HostWindow {
    HWND window = nullptr;
    HWND focusTarget = nullptr;  // a child edit, given as focusWindow
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    int received(const char* name) const;
    void clear();
    std::vector<std::string> names;  // in the order they came
    // Messages that came from another thread than the window's, with the
    // export that thread was in ("OrlReCueMT from inside FXProcessBuffer").
    std::vector<std::string> fromOtherThreads;
};

// The top-level windows of this thread that `owner` owns.
std::vector<HWND> ownedWindows(HWND owner);
// Those of them that are visible.
std::vector<HWND> visibleOwned(HWND owner);

}  // namespace fxrack
