// The parent's side of fxrack validate: one group run in a child process,
// its results taken as they arrive, and a crash, a hang or an early exit
// as a failure of the check that was running.
#pragma once

#include <string>
#include <vector>

#include "validate/checks.h"

namespace fxrack {

struct Result {
    std::string group, check;
    Outcome outcome;
    std::string detail;
    double seconds;
};

// Runs `group` in a child process of `self`; false when none could start.
// `interrupted` turns true at Ctrl-C, when the child was stopped.
bool runGroupInChild(const Group& group, const std::string& self, const Options& o, double timeout,
                     std::vector<Result>* results, bool* interrupted, std::string* why);

}  // namespace fxrack
