// fxrack's window commands, and what they share with play: the options that
// choose a slot and its values, the plug-in with the host window that owns its
// setup window, and the names of the host messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib.h"

int runShot(int argc, char** argv);
int runGui(int argc, char** argv);

struct WindowOptions {
    std::string plugin, output;
    uint32_t slot = 0;
    uint32_t track = 0;
    std::vector<std::string> sets;
    std::string preset;      // applied before the --set values
    std::string paramsFile;  // a block received instead of reserving slots 0 to N, or settings text for slot N
    std::string saveParams;  // the block written here at the end
};

// Takes the option at argv[*i] when it is --slot, --track, --set or --preset, with its
// value: 1 taken, 0 not one of these, -1 bad (with a one-line reason).
int takeWindowOption(int argc, char** argv, int* i, WindowOptions* o, std::string* why);

// A plug-in with slots 0 to N reserved (or the block of --params received),
// slot N carrying the settings file's, the preset's and the --set values, and the host window that owns its setup
// window. The record's sample rate may be set before start().
struct HostSession {
    fxhost::Plugin plugin;
    FXHostInfo info = fxhost::defaultHostInfo(44100);
    HWND hostWindow = nullptr;
    bool initialised = false;

    HostSession() = default;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    ~HostSession();
    // `host` and `focus` may be null for a session without windows.
    bool start(const WindowOptions& o, HWND host, HWND focus, std::string* why);
};

// A top-level window of a class registered for it, at (20, 20).
HWND createHostWindow(const char* className, WNDPROC procedure, const char* title, DWORD style, int width,
                      int height);
// The setup window that `host` owns, or null.
HWND setupWindowOwnedBy(HWND host);
// The name of a registered host message, or null.
const char* hostMessageName(WPARAM id);
