// The watchdog of a child that runs a group: a call into the library that
// has not returned within the stall limit, or that still runs when the
// group's time is up, is diagnosed from what the process can see of itself
// (a dialog the call opened, the processor time its thread used, other calls
// waiting beside it), reported, and the process ended, so that the parent
// goes on without that call.
#pragma once

#include <windows.h>

#include <string>

namespace fxrack {

// `calls` names the exports that stalled ("FXProcessBuffer,FXOpenSetup"),
// `diagnosis` what they were doing; the process ends when it returns.
using StallReport = void (*)(const std::string& calls, const std::string& diagnosis);

// Watches from a thread of its own: `limitSeconds` per call, and the group's
// end at `deadline` (GetTickCount64).
void watchForStalls(double limitSeconds, ULONGLONG deadline, StallReport report);

}  // namespace fxrack
