// The library as most checks start it: loaded afresh, FXInit called, slots
// reserved; for the window checks with a host window that owns its setup
// windows.
#pragma once

#include <cstdint>
#include <string>

#include "validate/checks.h"
#include "validate/host_window.h"
#include "validate/instance.h"

namespace fxrack {

// A started library with `slots` slots in use, or the reason it is not.
struct Subject {
    Instance in;
    std::string why;
    bool ready = false;
    Subject(const Options& o, int slots, bool fresh = false)
    {
        ready = in.start(o.plugin, fresh, nullptr, nullptr, &why);
        for (int i = 0; ready && i < slots; ++i)
            in.reserve();
    }
};

// The tracks the window checks' host has.
inline constexpr uint32_t windowTrackCount = 8;

// A started library whose windows the host window owns.
struct WindowSubject {
    HostWindow host;
    Instance in;
    std::string why;
    bool ready = false;
    explicit WindowSubject(const Options& o, int slots)
    {
        if (!host.window) {
            why = "cannot create the host window (is there a display?)";
            return;
        }
        in.info->trackCount = windowTrackCount;
        ready = in.start(o.plugin, false, host.window, host.focusTarget, &why);
        for (int i = 0; ready && i < slots; ++i)
            in.reserve();
    }
};

}  // namespace fxrack
