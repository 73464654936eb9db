/*
 * Decides whether a run may write the files it names, and later puts the finished files in place
 * together. checkOutputs() belongs before the work: it takes the outputs in order and stops at the
 * first refusal. commitTogether() belongs after it, when the final size of each file is known.
 */
#include "core/outputs.h"

#include <cctype>

namespace fxrack {

namespace {

std::string lowerExtension(const std::string& path)
{
    // Searching for separators along with the dot ignores dots in folder names: "takes.v2/out"
    // stops at the slash and has no extension, while "out.WAV" gives ".wav".
    const size_t dot = path.find_last_of("./\\:");
    if (dot == std::string::npos || path[dot] != '.')
        return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string named(const WrittenPath& f) { return f.option.empty() ? f.path : f.option + " " + f.path; }

}  // namespace

bool checkOutputs(const std::vector<WrittenPath>& outputs, const std::vector<ReadPath>& inputs, std::string* why)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        const WrittenPath& out = outputs[i];
        if (out.path.empty())
            continue;
        for (const ReadPath& in : inputs) {
            if (!in.path.empty() && sameFile(out.path, in.path)) {
                *why = named(out) + ": is " + in.role + "; fxrack does not write over what it reads";
                return false;
            }
        }
        // Comparing with earlier outputs alone covers each pair once, and names the later one in
        // the refusal.
        for (size_t j = 0; j < i; ++j) {
            if (!outputs[j].path.empty() && sameFile(out.path, outputs[j].path)) {
                *why = named(out) + ": is also " + (outputs[j].option.empty() ? "the output" : outputs[j].option) +
                       " file";
                return false;
            }
        }
        // Only the extension rules are skipped; the comparisons above have already run.
        if (isStandardStream(out.path))
            continue;  // where the command writes standard output
        const std::string extension = lowerExtension(out.path);
        if (out.contents == Contents::audio && extension != ".wav" && extension != ".wave") {
            *why = named(out) + ": fxrack writes WAV audio here; name the file .wav or .wave";
            return false;
        }
        if (out.contents == Contents::picture && extension != ".png") {
            *why = named(out) + ": fxrack writes a PNG picture here; name the file .png";
            return false;
        }
    }
    return true;
}

bool commitTogether(const std::vector<std::pair<OutputFile*, uint64_t>>& files, std::string* why)
{
    // Two passes, so that when complete() fails for one file no commit() has run for another.
    for (const auto& [file, size] : files)
        if (file && !file->complete(size, why))
            return false;
    for (const auto& [file, size] : files)
        if (file && !file->commit(size, why))
            return false;
    return true;
}

}  // namespace fxrack
