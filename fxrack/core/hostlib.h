// Host-side code that fxrack and the Win32 tests share: loading a plug-in and
// its exports, reading a module's export and import tables, WAV files and
// parameter-block files (hostfiles.h has the files themselves).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "fxhostinfo.h"

namespace fxrack {

// The twenty exports, resolved by name.
struct PluginExports {
    char*(__stdcall* FXInit)(FXHostInfo*);
    int(__stdcall* FXShutDown)();
    int(__stdcall* FXBegProcess)(int32_t);
    int(__stdcall* FXEndProcess)(int32_t);
    int(__stdcall* FXBegPreScan)(int32_t);
    int(__stdcall* FXEndPreScan)(int32_t);
    int(__stdcall* FXProcessBuffer)(int32_t, void*);
    int(__stdcall* FXOpenSetup)(int32_t);
    int(__stdcall* FXCloseSetup)();
    int(__stdcall* FXGetNextParams)();
    int(__stdcall* FXResetParams)(int32_t);
    int(__stdcall* FXLoadParams)();
    int(__stdcall* FXSaveParams)();
    int(__stdcall* FXReceiveParams)(const uint8_t*, int32_t);
    uint32_t(__stdcall* FXSendParams)(uint8_t*);
    int(__stdcall* FXChangeRate)();
    int(__stdcall* FXChangeSMPTEPos)();
    int(__stdcall* FXChangePalette)();
    int(__stdcall* FXChangeSamplePos)();
    int(__stdcall* FXReCueMT)();
};
static_assert(sizeof(PluginExports) == sizeof(void*) * fxExportCount);

struct Plugin {
    HMODULE module = nullptr;
    PluginExports fx{};
    std::vector<std::string> missing;  // export names not found

    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin();

    // Loads the library and resolves the exports; false with a reason when it
    // does not load or lacks any of the twenty.
    bool load(const std::string& path, std::string* why);
};

// The window class by which a host finds a library's setup window.
inline constexpr char setupWindowClass[] = "FX32MODULE";

// Room enough for the current block of any library.
inline constexpr size_t blockBufferSize = 64 * 1024;

struct ExportEntry {
    std::string name;
    int ordinal;
};
// The named exports of a loaded module, from its PE export directory.
std::vector<ExportEntry> moduleExports(HMODULE module);
// The DLL names a loaded module imports.
std::vector<std::string> moduleImports(HMODULE module);

// Audio as fxrack hands it to a plug-in: 16-bit files as 16-bit samples,
// every wider or float format as 32-bit samples carrying 24-bit audio.
struct WavAudio {
    std::vector<uint8_t> format;  // the fmt chunk, written back unchanged
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    bool isFloat = false;
    uint32_t frames = 0;
    std::vector<int16_t> samples16;  // when bitsPerSample == 16
    std::vector<int32_t> samples32;  // otherwise, 24-bit values
    uint32_t hostBytesPerSample() const { return bitsPerSample == 16 ? 2 : 4; }
};

// Whole files, for tests and short material; fxrack's render streams them
// with Reader and Writer instead (wavfile.h, hostfiles.h).
bool readWav(const std::string& path, WavAudio* audio, std::string* why);
// Writes through a temporary file that replaces `path` only when complete.
bool writeWav(const std::string& path, const WavAudio& audio, std::string* why);

// Under Wine, has windows of programs named `programName` ("x.exe") left
// unmanaged from the next time the program's display driver starts (in this
// process too, before its first window): with no window manager, closing a
// managed window waits 2 s for one. False elsewhere or when it cannot be set.
bool leaveWindowsUnmanagedUnderWine(const std::string& programName);

// A host record filled the way fxrack fills it.
FXHostInfo defaultHostInfo(uint32_t sampleRate);

}  // namespace fxrack
