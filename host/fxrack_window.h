// fxrack's window commands, and what they share with play: the host window
// that owns a setup window, and the names of the host messages.
#pragma once

#include <windows.h>

#include "core/options.h"

int runShot(int argc, char** argv);
int runGui(int argc, char** argv);
extern const fxrack::OptionTable shotOptionTable, guiOptionTable;

// A top-level window of a class registered for it, at (20, 20); the title
// in UTF-8.
HWND createHostWindow(const char* className, WNDPROC procedure, const std::string& title, DWORD style, int width,
                      int height);
// The setup window that `host` owns, or null.
HWND setupWindowOwnedBy(HWND host);
// The name of a registered host message, or null.
const char* hostMessageName(WPARAM id);
