// Libraries loaded by their UTF-8 paths through the wide-character API, so
// that a plug-in under any name loads, and a file that is no plug-in is
// named for what it is.
#pragma once

#include <windows.h>

#include <string>

namespace fxrack {

// The library at `path`, or null with one line naming the path and why.
HMODULE loadLibrary(const std::string& path, std::string* why);
// Whether the file at `path` is a library that exports any of the plug-in
// interface's names, found without running any of its code; false with one
// line naming the path and what it is.
bool isPluginLibrary(const std::string& path, std::string* why);
// The UTF-8 path of a loaded module; null for this program.
std::string modulePath(HMODULE module);
// The full UTF-8 path of a file, or the path as given.
std::string fullPath(const std::string& path);

}  // namespace fxrack
