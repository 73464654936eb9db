// One copy of the library loaded with a host record of its own, guard bytes
// around the record, as each check starts it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/hostlib.h"

namespace fxrack {

// Ends the threads that started in `module` and are still running; how many.
size_t endThreadsOf(HMODULE module);

inline constexpr size_t recordSize = sizeof(FXHostInfo);
inline constexpr size_t recordGuard = 256;

// One loaded library with a host record of its own, guard bytes around the
// record. `fresh` loads a private copy of the file, so its state is new even
// in a process that has the library loaded already.
struct Instance {
    struct TempFile {
        std::string path;
        ~TempFile();
    } copy;  // declared first: deleted after the library is freed
    Plugin plugin;
    std::vector<uint8_t> recordRoom;
    FXHostInfo* info;
    char* name = nullptr;
    bool initialised = false;

    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Loads (a fresh copy when asked) and fills the record; no FXInit yet.
    bool load(const std::string& path, bool fresh, std::string* why);
    // Fills the record's window, palette and GDI object fields.
    void describeHost(HWND host, HWND focus);
    // Load and FXInit; the host window may be null.
    bool start(const std::string& path, bool fresh, HWND host, HWND focus, std::string* why);
    void shutDown();
    const PluginExports& fx() const { return plugin.fx; }
    int reserve();
    uint32_t send(std::vector<uint8_t>* block) const;  // a fresh 64 KiB buffer
    void receive(const std::vector<uint8_t>& block) const;
};

}  // namespace fxrack
