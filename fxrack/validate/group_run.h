// The parent's side of fxrack validate: one group run in a child process,
// its results taken as they arrive, and a crash, a hang or an early exit
// as a failure of the check that was running.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "validate/checks.h"

namespace fxrack {

struct Result {
    std::string group, check;
    Outcome outcome;
    std::string detail;
    double seconds;
};

// The exports that hung, each with the check it hung in; later checks that
// need one are skipped, in every group.
struct HungCalls {
    std::vector<std::pair<std::string, std::string>> calls;
    std::string list() const
    {
        std::string names;
        for (const auto& c : calls)
            names += (names.empty() ? "" : ",") + c.first;
        return names.empty() ? "-" : names;
    }
    std::string whereHung(const std::string& call) const
    {
        for (const auto& c : calls)
            if (c.first == call)
                return c.second;
        return "an earlier check";
    }
};

// Runs `group` in child processes of `self`, a new one after each call that
// stalls (`stall` seconds), within `timeout` for the group; false when none
// could start. `interrupted` turns true at Ctrl-C, when the child was stopped.
bool runGroupInChild(const Group& group, const std::string& self, const Options& o, double timeout, double stall,
                     HungCalls* hung, std::vector<Result>* results, bool* interrupted, std::string* why);

}  // namespace fxrack
