// What fxrack validate and its child processes share: the command line,
// and the error mode both run under.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/report.h"
#include "validate/checks.h"

namespace fxrack {

// A crash or a plug-in that calls exit() must not cost the parent its view
// of what ran: and no system dialog may wait for a user.
inline constexpr UINT quietErrors = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

inline int refuse(const std::string& message) { return fail(message, exitBadInput); }

// Seconds one call may take before it is diagnosed and the group goes on
// without it.
inline constexpr double defaultStall = 10;

bool parseCommon(int argc, char** argv, Options* o, std::vector<std::string>* positional, std::string* jsonPath,
                 double* timeout, double* stall, std::vector<std::string>* only, std::string* why);

}  // namespace fxrack
