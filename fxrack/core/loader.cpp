/*
 * Loads or probes a library, words the reason when that fails, and turns module handles and
 * relative names into full paths. loadLibrary and isPluginLibrary both keep the error code before
 * restoring the error mode, then hand it to whyNotLoaded, which examines the file itself to
 * explain it. isPluginLibrary unloads what it mapped, while the module from loadLibrary is the
 * caller's to free.
 */
#include "core/loader.h"

#include <cstring>

#include "core/hostfiles.h"
#include "fxhostinfo.h"

namespace fxrack {

namespace {

// What the file is, when it cannot be loaded: read from its first bytes.
std::string whyNotLoaded(const std::string& path, DWORD error)
{
    const std::wstring wide = widePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return path + ": no such file";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return path + ": is a folder";
    char head[12] = {};
    DWORD got = 0;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, head, sizeof head, &got, nullptr);
        CloseHandle(file);
    }
    // The form name sits at offset 8, after a 4-byte tag and a 4-byte size, hence the 12 bytes
    // read; a shorter file cannot match.
    if (got == sizeof head && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        return path + " is a WAV file, not a plug-in";
    if (got < 2 || std::memcmp(head, "MZ", 2) != 0)
        return "not a plug-in of this interface: " + path + " is not a Windows library";
    if (error == ERROR_BAD_EXE_FORMAT)
        return "not a plug-in of this interface: " + path + " is not a 32-bit Windows library";
    if (error == ERROR_MOD_NOT_FOUND)
        return path + ": cannot load the library; a library it needs is missing";
    // The file calls above may have changed the last error, which is where lastErrorText() looks.
    SetLastError(error);
    // An insert at the very end is cut as well: the search then gives npos, and erase removes the
    // rest of the text.
    std::string text = lastErrorText();
    // System texts may hold inserts ("%1") that were never filled.
    for (size_t at; (at = text.find('%')) != std::string::npos;)
        text.erase(at, text.find_first_not_of("%0123456789", at) - at);
    return path + ": cannot load the library (" + text + ")";
}

}  // namespace

HMODULE loadLibrary(const std::string& path, std::string* why)
{
    // No dialog for a library that fails to load; the caller says why.
    const UINT former = SetErrorMode(0);
    // The call with 0 was made for its return value, the former mode; the flags are added to that,
    // so settings already in force stay.
    SetErrorMode(former | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(widePath(path).c_str());
    const DWORD error = GetLastError();
    SetErrorMode(former);
    if (!module)
        *why = whyNotLoaded(path, error);
    return module;
}

bool isPluginLibrary(const std::string& path, std::string* why)
{
    const UINT former = SetErrorMode(0);
    SetErrorMode(former | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Mapped without its entry point or its imports: nothing of it runs.
    HMODULE module = LoadLibraryExW(widePath(path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    const DWORD error = GetLastError();
    SetErrorMode(former);
    if (!module) {
        *why = whyNotLoaded(path, error);
        return false;
    }
    int found = 0;
    // One name is enough here, while Plugin::load needs them all, so true does not promise that
    // load succeeds.
    for (const FXExportName& e : fxExportNames)
        found += GetProcAddress(module, e.name) != nullptr;
    FreeLibrary(module);
    if (found == 0)
        *why = "not a plug-in of this interface: " + path + " has none of the " + std::to_string(fxExportCount) +
               " exports";
    return found > 0;
}

std::string modulePath(HMODULE module)
{
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(module, path, 32768);
    // A return of 32768 means the path was cut short; that gives an empty string, as a failure
    // does.
    return n > 0 && n < 32768 ? utf8Text(std::wstring(path, n)) : std::string();
}

std::string fullPath(const std::string& path)
{
    wchar_t full[32768];
    // Works on the text and the current folder alone, so the file need not exist.
    const DWORD n = GetFullPathNameW(widePath(path).c_str(), 32768, full, nullptr);
    return n > 0 && n < 32768 ? utf8Text(std::wstring(full, n)) : path;
}

}  // namespace fxrack
