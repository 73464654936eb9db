// Every command's options as a table, walked by one parser that knows each
// option's value, answers an unknown option or a missing value with one
// line, and writes the command's --help from the same rows. The parsers of
// values name the option and the range in their errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slots.h"

namespace fxrack {

// What an option's value is: how CommandLine reads it and how its range
// reads in the help.
enum class OptionKind {
    text,     // a path, a name, a list: read by the command
    count,    // a whole number from `lowest` to `highest`
    number,   // a decimal number from `lowest` to `highest`
    frames,   // a position: bare numbers are frames, up to `highest` (or as many seconds at the lowest rate)
    seconds,  // a length: bare numbers are seconds, up to `highest` (or as many frames at the highest rate)
    size,     // WIDTHxHEIGHT, from `lowest`x`lowestHeight` to `highest` each way
};

// The sample rates a span's limit in the other unit is reckoned at.
inline constexpr double lowestSpanRate = 8000, highestSpanRate = 192000;

// One option: what --help says of it and what the parser accepts, from the
// same fields. The help line is `help`, the range the kind gives, the default
// in brackets, then `more`.
struct OptionRow {
    const char* name;                    // "--buffer"
    const char* value = nullptr;         // "FRAMES"; null for a switch
    const char* help = "";               // what it does
    OptionKind kind = OptionKind::text;
    double lowest = 0, highest = 0;
    double lowestHeight = 0;             // size: the least height
    double fallback = 0;                 // the default of a count, number or span
    const char* fallbackText = nullptr;  // the default as the help says it, where it is not `fallback`
    bool rangeInHelp = true;             // false where the range is every value of the type
    const char* more = "";               // what the help says after the default
};

// The row under another description, its range and default kept.
constexpr OptionRow describedAs(OptionRow row, const char* help)
{
    row.help = help;
    return row;
}

struct OptionTable {
    const OptionRow* rows;
    int count;
};
template <int n>
constexpr OptionTable optionTable(const OptionRow (&rows)[n])
{
    return {rows, n};
}

// Rows that several commands share, so that they read alike everywhere.
inline constexpr OptionRow setOption{"--set", "NAME=VALUE",
                                     "a parameter in the setup window's units (fxrack info PLUGIN.dll --params)"};
inline constexpr OptionRow presetOption{"--preset", "NAME",
                                        "start from a named setting (fxrack info PLUGIN.dll --presets); --set after it"};
inline constexpr OptionRow paramsOption{
    "--params", "FILE", "start from a saved parameter block, or a text file of NAME=VALUE lines (fxrack params)"};
inline constexpr OptionRow saveParamsOption{"--save-params", "FILE", "save the parameters as a block at the end"};
inline constexpr OptionRow slotOption{.name = "--slot",
                                      .value = "N",
                                      .help = "the slot used",
                                      .kind = OptionKind::count,
                                      .lowest = 0,
                                      .highest = slotCount - 1,
                                      .more = "; slots 0 to N are reserved, N takes the --set values"};
inline constexpr OptionRow trackOption{.name = "--track",
                                       .value = "N",
                                       .help = "the host's zero-based track",
                                       .kind = OptionKind::count,
                                       .lowest = 0,
                                       .highest = 0xffffffffu,
                                       .rangeInHelp = false,
                                       .more = "; 8 and above name an output"};
inline constexpr OptionRow bufferOption{.name = "--buffer",
                                        .value = "FRAMES",
                                        .help = "frames per buffer",
                                        .kind = OptionKind::count,
                                        .lowest = 1,
                                        .highest = 1 << 20,
                                        .fallback = 4096};
inline constexpr OptionRow startOption{.name = "--start",
                                       .value = "POSITION",
                                       .help = "host position of the first frame",
                                       .kind = OptionKind::frames,
                                       .highest = 4294967295.0};
inline constexpr OptionRow tailOption{.name = "--tail",
                                      .value = "SECONDS",
                                      .help = "silence after the input so echoes ring out",
                                      .kind = OptionKind::seconds,
                                      .highest = 600};

// A length or a position given in frames ("66150f") or seconds ("1.5s");
// a bare number is whichever the option says.
struct Span {
    double amount = 0;
    bool inSeconds = false;
    // Whole frames at `rate`, toward zero.
    uint64_t frames(uint32_t rate) const;
};

class CommandLine {
public:
    // `command` names the command in messages ("render").
    CommandLine(const char* command, int argc, char** argv, OptionTable options);
    template <int n>
    CommandLine(const char* command, int argc, char** argv, const OptionRow (&rows)[n])
        : CommandLine(command, argc, argv, optionTable(rows))
    {
    }

    // Moves to the next argument: false at the end or after an error. An
    // option's value comes with it (as "--buffer 512" or "--buffer=512").
    bool next();
    bool positional() const { return row_ == nullptr; }
    // The option's own name ("--buffer"), and whether it took a value.
    const char* option() const { return row_ ? row_->name : ""; }
    bool hasValue() const { return row_ && row_->value; }
    bool is(const char* option) const;
    // The option's value, or the positional argument.
    const std::string& text() const { return text_; }

    // Parsers of the current option's value, within its row's range; on a
    // bad value they record the error, and next() then ends the walk.
    bool count(uint32_t* value);
    bool number(double* value);
    bool span(Span* value);
    bool size(uint32_t* width, uint32_t* height);
    // NAME=VALUE, with the working form offered for the usual slips.
    bool assignment(std::vector<std::string>* into);
    // Records an error of the command's own about the current argument.
    void refuse(const std::string& why);

    // After the walk: expectArguments(), unless the walk failed.
    bool expect(const std::vector<std::string>& positionals, const std::vector<const char*>& names);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    const char* command_;
    int argc_;
    char** argv_;
    const OptionRow* rows_;
    int rowCount_;
    int at_ = -1;
    const OptionRow* row_ = nullptr;
    std::string text_, error_;
    std::string given() const;  // "--buffer 0", as the user gave it
};

// The positional arguments must be exactly `names` ("PLUGIN.dll", "IN.wav",
// ...); false with the usage, or the slip that explains the count, in `why`.
bool expectArguments(const char* command, const std::vector<std::string>& positionals,
                     const std::vector<const char*>& names, std::string* why);

// The option lines of a command's --help, aligned, with --quiet and --help.
std::string optionHelp(OptionTable options);

}  // namespace fxrack
