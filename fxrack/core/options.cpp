/*
 * Walks a command's arguments against its table of option rows, parses values within the limits in
 * those rows, and writes the help from the same rows. A command calls next() until it returns
 * false; each true result leaves a current row and text, which the value parsers read. The first
 * error recorded is kept and ends the walk, so ok() or expect() afterwards tells a failed walk
 * from a finished one. Arguments and rows are held by pointer, not copied, and must outlive the
 * walk.
 */
#include "core/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace fxrack {

namespace {

// Fifteen digits keep limits whole in messages: 4294967295 prints as such, where a plain %g would
// give 4.29497e+09, and 0.1 still prints as 0.1.
std::string numberText(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", x);
    return text;
}

// A decimal number and nothing else; no hex, no "inf" or "nan".
bool readNumber(const std::string& text, double* value)
{
    // strtod would skip leading blanks, so the first character must be a digit, a point, or a sign
    // with something after it.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' ||
                          ((text[0] == '-' || text[0] == '+') && text.size() > 1)))
        return false;
    // Exponents stay allowed: "1e3" reads as 1000, while "0x10" is refused at the x and "+inf" at
    // the i.
    for (char c : text)
        if (c == 'x' || c == 'X' || std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E')
            return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "1.5.2" fails, and an overflow such as "1e999" comes back
    // infinite and fails too.
    return end != text.c_str() && *end == 0 && std::isfinite(*value);
}

bool isName(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// What --help says of a row: its description, range, default and the rest.
std::string optionLine(const OptionRow& r)
{
    std::string range;
    switch (r.kind) {
    case OptionKind::text:
        // Text rows leave here, so a range or fallback set in one never reaches the help.
        return std::string(r.help) + r.more;
    case OptionKind::count:
    case OptionKind::number:
        range = ", " + numberText(r.lowest) + " to " + numberText(r.highest);
        break;
    case OptionKind::frames:
        range = ": a frame number, or 1.5s or 66150f";
        break;
    case OptionKind::seconds:
        range = ", up to " + numberText(r.highest) + " s; 22050f in frames";
        break;
    case OptionKind::size:
        range = ", from " + numberText(r.lowest) + "x" + numberText(r.lowestHeight) + " to " + numberText(r.highest) +
                "x" + numberText(r.highest);
        break;
    }
    if (!r.rangeInHelp)
        range.clear();
    const std::string fallback = r.fallbackText ? r.fallbackText : numberText(r.fallback);
    // For bufferOption the pieces join as "frames per buffer, 1 to 1048576 (4096)".
    return std::string(r.help) + range + " (" + fallback + ")" + r.more;
}

constexpr OptionRow everyCommandRows[] = {
    {"--quiet", nullptr, "errors and clipping warnings only: no notices, progress or summary"},
    {"--help", nullptr, "this help"},
};

}  // namespace

uint64_t Span::frames(uint32_t rate) const
{
    // 1.5 s at 44100 gives 66150; only seconds need rounding down, since span() accepts whole
    // frame counts alone.
    const double frames = inSeconds ? std::floor(amount * rate) : amount;
    // The bound lies just under 2^64, about 1.845e19, so the cast cannot overflow; zero, negative,
    // NaN and larger amounts all give 0.
    return frames > 0 && frames < 1.8e19 ? uint64_t(frames) : 0;
}

// at_ starts at -1, so the first next() reads argv[0]: argv must begin with the first argument to
// parse, not the program's name.
CommandLine::CommandLine(const char* command, int argc, char** argv, OptionTable options)
    : command_(command), argc_(argc), argv_(argv), rows_(options.rows), rowCount_(options.count)
{
}

bool CommandLine::next()
{
    if (!error_.empty() || at_ + 1 >= argc_)
        return false;
    const std::string arg = argv_[++at_];
    row_ = nullptr;
    text_ = arg;
    // An empty argument or a lone "-" counts as positional; anything else with a leading dash,
    // "-5" included, must be in the table.
    if (arg.size() < 2 || arg[0] != '-')
        return true;
    // The split is at the first equals sign, so "--set=Gain=3" gives the option --set and the
    // value "Gain=3"; a single-dash argument is not split.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    for (int i = 0; i < rowCount_ && !row_; ++i)
        if (name == rows_[i].name)
            row_ = &rows_[i];
    if (!row_) {
        error_ = name + ": unknown option (fxrack " + std::string(command_) + " --help lists those of " + command_ + ")";
        return false;
    }
    if (!row_->value) {
        if (equals != std::string::npos)
            error_ = name + ": takes no value";
        text_.clear();
    } else if (equals != std::string::npos) {
        text_ = arg.substr(equals + 1);
    } else if (at_ + 1 < argc_) {
        // The next argument is taken whatever it looks like, so a value may start with a dash, as
        // a negative number does.
        text_ = argv_[++at_];
    } else {
        error_ = name + ": needs a value, " + row_->value;
    }
    return error_.empty();
}

bool CommandLine::is(const char* option) const { return row_ && std::strcmp(row_->name, option) == 0; }

std::string CommandLine::given() const { return row_ ? std::string(row_->name) + " " + text_ : text_; }

void CommandLine::refuse(const std::string& why)
{
    if (error_.empty())
        error_ = given() + ": " + why;
}

// Reads row_ unchecked, as number(), span() and size() do, so call it only while an option is
// current.
bool CommandLine::count(uint32_t* value)
{
    const uint32_t lowest = uint32_t(row_->lowest), highest = uint32_t(row_->highest);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text_.c_str(), &end, 10);
    // The digit test turns away leading blanks and "-1", which strtoull would wrap to a huge
    // value; *end catches trailing text, as in "512k".
    if (text_.empty() || !std::isdigit(static_cast<unsigned char>(text_[0])) || *end != 0 || errno != 0 ||
        v < lowest || v > highest) {
        refuse("expected a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
        return false;
    }
    *value = uint32_t(v);
    return true;
}

bool CommandLine::number(double* value)
{
    const double lowest = row_->lowest, highest = row_->highest;
    double v = 0;
    if (!readNumber(text_, &v) || !(v >= lowest && v <= highest)) {
        refuse("expected a number from " + numberText(lowest) + " to " + numberText(highest));
        return false;
    }
    *value = v;
    return true;
}

bool CommandLine::span(Span* value)
{
    const bool bareInSeconds = row_->kind == OptionKind::seconds;
    // The limit is carried into the other unit at the rate that allows the most: 600 s allow 600 *
    // 192000 = 115200000 frames, and 4294967295 frames allow 4294967295 / 8000 = 536870.911875 s.
    const double mostSeconds = bareInSeconds ? row_->highest : row_->highest / lowestSpanRate;
    const double mostFrames = bareInSeconds ? row_->highest * highestSpanRate : row_->highest;
    std::string digits = text_;
    bool inSeconds = bareInSeconds;
    const char unit = digits.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(digits.back())));
    // A suffix in either case overrides the option's own unit: for --tail, "22050F" is 22050
    // frames while a bare "2" is 2 seconds.
    if (unit == 's' || unit == 'f') {
        inSeconds = unit == 's';
        digits.pop_back();
    }
    double v = 0;
    const bool read = readNumber(digits, &v) && v >= 0;
    // Frames must be whole, so "1.5f" is refused where "1.5s" passes.
    const bool fits = inSeconds ? v <= mostSeconds : v <= mostFrames && v == std::floor(v);
    if (!read || !fits) {
        const std::string seconds = "seconds from 0 to " + numberText(mostSeconds);
        const std::string frames = "a frame count from 0 to " + numberText(mostFrames);
        refuse(bareInSeconds ? "expected " + seconds + ", or frames as in 22050f"
                             : "expected " + frames + ", or seconds as in 1.5s");
        return false;
    }
    // Written only on success, so a refused value leaves the caller's default as it was.
    value->amount = v;
    value->inSeconds = inSeconds;
    return true;
}

bool CommandLine::size(uint32_t* width, uint32_t* height)
{
    const uint32_t leastWidth = uint32_t(row_->lowest), leastHeight = uint32_t(row_->lowestHeight);
    const uint32_t most = uint32_t(row_->highest);
    const size_t x = text_.find_first_of("xX");
    char* end = nullptr;
    // Without an x the height is empty, which hOk then refuses.
    const std::string w = text_.substr(0, x), h = x == std::string::npos ? "" : text_.substr(x + 1);
    const unsigned long vw = std::strtoul(w.c_str(), &end, 10);
    // end must be tested here, before the second strtoul reuses it.
    const bool wOk = !w.empty() && std::isdigit(static_cast<unsigned char>(w[0])) && *end == 0;
    const unsigned long vh = std::strtoul(h.c_str(), &end, 10);
    const bool hOk = !h.empty() && std::isdigit(static_cast<unsigned char>(h[0])) && *end == 0;
    if (!wOk || !hOk || vw < leastWidth || vh < leastHeight || vw > most || vh > most) {
        refuse("expected WIDTHxHEIGHT in pixels, from " + std::to_string(leastWidth) + "x" +
               std::to_string(leastHeight) + " to " + std::to_string(most) + "x" + std::to_string(most));
        return false;
    }
    *width = uint32_t(vw);
    *height = uint32_t(vh);
    return true;
}

bool CommandLine::assignment(std::vector<std::string>* into)
{
    const size_t equals = text_.find('=');
    if (equals != std::string::npos && equals > 0 && equals + 1 < text_.size()) {
        into->push_back(text_);
        return true;
    }
    // The usual slips: a space for "=", or spaces around it.
    const std::string name = text_.substr(0, equals);
    std::string value;
    // Looks ahead at up to two arguments without consuming them, only to complete the message: for
    // "--set Gain = 3" the "=" is skipped and "3" found, so the answer suggests "--set Gain=3".
    for (int i = at_ + 1; i < argc_ && i <= at_ + 2 && value.empty(); ++i) {
        const std::string following = argv_[i];
        if (following != "=" && following.rfind("--", 0) != 0)
            value = following[0] == '=' ? following.substr(1) : following;
    }
    if (name.empty())
        refuse("the name is missing; expected NAME=VALUE");
    else
        refuse("expected NAME=VALUE, as in " + std::string(row_->name) + " " + name + "=" +
               (value.empty() ? "VALUE" : value));
    return false;
}

bool CommandLine::expect(const std::vector<std::string>& positionals, const std::vector<const char*>& names)
{
    return error_.empty() && expectArguments(command_, positionals, names, &error_);
}

bool expectArguments(const char* command, const std::vector<std::string>& positionals,
                     const std::vector<const char*>& names, std::string* why)
{
    if (positionals.size() == names.size())
        return true;
    // A stray "Gain=3" explains a wrong count better than the usage does, so it is reported first;
    // with the right count the positionals are not examined.
    for (const std::string& p : positionals) {
        const size_t equals = p.find('=');
        if (equals != std::string::npos && isName(p.substr(0, equals))) {
            *why = p + ": a parameter takes --set before it (--set " + p + ")";
            return false;
        }
    }
    std::string usage;
    for (const char* n : names)
        usage += std::string(" ") + n;
    *why = std::string(command) + " needs" + usage + ", given " + std::to_string(positionals.size()) + " argument" +
           (positionals.size() == 1 ? "" : "s") + " (fxrack " + command + " --help)";
    return false;
}

std::string optionHelp(OptionTable options)
{
    std::vector<OptionRow> all(options.rows, options.rows + options.count);
    // These rows add help only: next() looks options up in the command's own table.
    all.insert(all.end(), std::begin(everyCommandRows), std::end(everyCommandRows));
    size_t width = 0;
    // "--buffer FRAMES" takes 8 + 1 + 6 = 15 characters; the longest such pair sets the column.
    for (const OptionRow& r : all)
        width = std::max(width, std::strlen(r.name) + (r.value ? std::strlen(r.value) + 1 : 0));
    std::string text;
    for (const OptionRow& r : all) {
        std::string left = std::string(r.name) + (r.value ? std::string(" ") + r.value : "");
        left.resize(width + 2, ' ');
        text += "  " + left + optionLine(r) + "\n";
    }
    return text;
}

}  // namespace fxrack
