// fxrack validate: the checks, in groups. Each group runs in a child process
// of its own; a check knows the library only through the twenty exports.
#pragma once

#include <cstdint>
#include <string>

#include "core/options.h"

namespace fxrack {

enum class Outcome { pass, fail, warn, skip };

struct Verdict {
    Outcome outcome;
    std::string detail;
};
inline Verdict pass(std::string detail) { return {Outcome::pass, std::move(detail)}; }
inline Verdict fail(std::string detail) { return {Outcome::fail, std::move(detail)}; }
inline Verdict warn(std::string detail) { return {Outcome::warn, std::move(detail)}; }
// Skipped for want of a call that hung earlier: `detail` names the export.
inline Verdict skip(std::string detail) { return {Outcome::skip, std::move(detail)}; }
inline const char* outcomeName(Outcome o) { return o == Outcome::pass ? "pass" : o == Outcome::fail ? "fail" : o == Outcome::warn ? "warn" : "skip"; }

// The framing every block of this interface shares: the slots' flags at 32,
// their records from 208.
inline constexpr uint32_t blockFlagsAt = 32, blockRecordsAt = 208;

inline constexpr OptionRow minSpeedOption{.name = "--min-speed",
                                          .value = "FACTOR",
                                          .help = "the real-time factor under which the speed checks warn",
                                          .kind = OptionKind::number,
                                          .lowest = 0,
                                          .highest = 1e6,
                                          .fallback = 1};

struct Options {
    std::string plugin;
    bool quick = false;
    double minSpeed = minSpeedOption.fallback;  // real-time factor under which speed checks warn
};

struct Check {
    const char* name;
    Verdict (*run)(const Options&, int variant);
    int variant;
};

struct Group {
    const char* name;
    const Check* checks;
    int count;
    bool needsDisplay;
};

// Every group, in the order they run.
const Group* groups(int* count);
const Group* groupNamed(const std::string& name);
// "exports, init, ...", for help and messages.
std::string groupNamesText();

// The groups' tables, one unit each.
extern const Group exportsGroup, initGroup, slotsGroup, blockGroup, processingGroup, threadsGroup, windowGroup,
    speedGroup;

}  // namespace fxrack
