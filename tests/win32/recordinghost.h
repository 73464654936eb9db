// A host window for the window tests: it records every notification a
// plug-in sends, by name, with the keyboard focus and the setup window's
// visibility at that moment.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gdicount.h"
#include "core/hostwindow.h"
#include "winetest.h"

struct Notice {
    std::string name;   // one of the seven names, or "WM_COMMAND <id>"
    HWND focus;         // GetFocus() when it arrived
    bool setupVisible;  // a setup window of the plug-in was visible
};

struct RecordingHost {
    HWND window = nullptr;
    HWND focusTarget = nullptr;  // a child edit, given as focusWindow
    std::vector<Notice> received;
    std::function<void(const Notice&)> onNotice;  // runs inside the host's handler

    RecordingHost();
    ~RecordingHost();
    std::vector<std::string> names() const;
    void clear() { received.clear(); }
};

// A plug-in initialised with a record that names the recording host.
struct HostedPlugin {
    RecordingHost host;
    fxrack::Plugin plugin;
    FXHostInfo info;
    bool ready = false;
    explicit HostedPlugin(const std::string& library, uint32_t trackCount = 8);
    ~HostedPlugin();
    const fxrack::PluginExports& fx() const { return plugin.fx; }
    int reserve();
};

// The plug-in's setup window (class "FX32MODULE"), or null.
HWND setupWindowOf();
using fxrack::pumpMessages;  // dispatches what is queued for this thread
// The setup window's outer rectangle.
RECT frameOf(HWND window);

// GDI objects this process holds, or -1 (fxrack::gdiObjectCount).
long gdiObjectCount();
