// fxrack plot: sends test signals through a plug-in's exports, each pass in
// a freshly loaded library, and draws what comes out (plotmeasure has the
// signals and the analysis, plotcanvas the drawing).
#include "fxrack_plot.h"

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostfiles.h"
#include "hostlib.h"
#include "paramtext.h"
#include "plotcanvas.h"
#include "plotmeasure.h"
#include "suitetables.h"

using namespace fxhost;

namespace {

// Exit code for refused input and fail's default; measuring and drawing errors return it too.
constexpr int badInput = 2;
constexpr int writeFailed = 1;  // an output could not be written; it is left as it was
// Most frames the plug-in gets in one call; the last call of a pass may get fewer.
constexpr uint32_t bufferFrames = 4096;

// Returns the code it was given, so a caller can report and leave in one statement.
int fail(const std::string& message, int code = badInput)
{
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return code;
}

// An empty dataFile or paramsFile means the option was not given. The numbers are the defaults
// that hold when --rate or --size is absent.
struct PlotOptions {
    std::string plugin, output, dataFile, paramsFile;
    std::vector<std::string> sets;
    uint32_t rate = 44100;
    uint32_t width = 1200, height = 800;
};

// Reads the number at the start of text and points *rest at what follows, so the caller decides
// what may come after it: "1200x800" gives 1200 with rest at "x800". On failure neither output is
// touched.
bool parseCount(const char* text, uint32_t lowest, uint32_t highest, uint32_t* value, const char** rest)
{
    char* end = nullptr;
    // strtoul reports overflow through errno and does not clear an older error, so it has to be
    // zero beforehand.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // strtoul accepts a sign and would wrap "-1" to a huge value, so a leading sign is refused.
    // end == text means there were no digits.
    if (end == text || text[0] == '-' || text[0] == '+' || errno != 0 || v < lowest || v > highest)
        return false;
    *value = static_cast<uint32_t>(v);
    *rest = end;
    return true;
}

// argv starts at the first argument after the command word. --set accumulates in the order given,
// while for the other options a later one replaces an earlier one.
bool parsePlotOptions(int argc, char** argv, PlotOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue =
            arg == "--set" || arg == "--params" || arg == "--rate" || arg == "--size" || arg == "--data";
        // Refusing a value option in last place here keeps each ++i below inside argv.
        if (takesValue && i + 1 >= argc) {
            *why = arg + ": needs a value";
            return false;
        }
        const char* rest = nullptr;
        if (arg == "--set") {
            // The next argument is taken as it is, even if it begins with a dash.
            o->sets.push_back(argv[++i]);
        } else if (arg == "--params") {
            o->paramsFile = argv[++i];
        } else if (arg == "--data") {
            o->dataFile = argv[++i];
        } else if (arg == "--rate") {
            const char* v = argv[++i];
            if (!parseCount(v, 8000, 192000, &o->rate, &rest) || *rest != 0) {
                *why = "--rate " + std::string(v) + ": expected a sample rate from 8000 to 192000 Hz";
                return false;
            }
        } else if (arg == "--size") {
            const char* v = argv[++i];
            // For "1200x800" the first call stops at the x and the second starts after it and has
            // to reach the end of the text, so "1200x800px" is refused.
            if (!parseCount(v, 800, 8000, &o->width, &rest) || (*rest != 'x' && *rest != 'X') ||
                !parseCount(rest + 1, 500, 8000, &o->height, &rest) || *rest != 0) {
                *why = "--size " + std::string(v) + ": expected WIDTHxHEIGHT in pixels, from 800x500 to 8000x8000";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *why = arg + ": unknown option";
            return false;
        } else {
            // A lone "-" also lands here, because an option needs at least one character after the
            // dash.
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        *why = "plot needs PLUGIN.dll OUT.png (fxrack --help for usage)";
        return false;
    }
    o->plugin = positional[0];
    o->output = positional[1];
    return true;
}

// The colon counts as a separator as well, so "C:fx.dll" gives "fx.dll". A path without separators
// comes back whole.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Slot 0's parameters as the block holds them, read through the effect's rows.
fxplot::Setting settingOf(const ParamTable& table, const std::vector<uint8_t>& block)
{
    fxplot::Setting setting;
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        fxplot::SettingValue value;
        value.name = row.name;
        // The stored field value is the source of both forms below, so the typed value and the
        // text cannot disagree about the setting.
        value.stored = blockFieldValue(row, currentFormat(table), block.data(), 0);
        value.typed = fieldTypedValue(row.number, value.stored);
        value.text = paramValueText(row, value.stored);
        // The comparison gives index 0 or 1 and so skips a minus sign: "-12" is judged by its 1
        // and gets a unit, a word is judged by its first letter and gets none. Empty text reads
        // the terminator and counts as no number.
        const bool number = std::isdigit(static_cast<unsigned char>(value.text[value.text[0] == '-']));
        if (number && row.unit[0])
            value.text += std::string(" ") + row.unit;
        setting.values.push_back(value);
    }
    return setting;
}

// Slot 0 with the user's setting, as a current-format block; the name the
// library reports comes with it.
bool userBlock(const PlotOptions& o, std::string* effectName, std::vector<uint8_t>* block, std::string* why)
{
    // Read and checked before the library is loaded, so a bad file is refused without running any
    // plug-in code.
    std::vector<uint8_t> paramsFile;
    if (!o.paramsFile.empty()) {
        if (!readFileBytes(o.paramsFile, &paramsFile, why))
            return false;
        // The tag is read as a string from the first 32 bytes, so a terminator has to be among
        // them.
        if (paramsFile.size() < 76 || std::memchr(paramsFile.data(), 0, 32) == nullptr) {
            *why = o.paramsFile + ": not a parameter block (too short or no tag)";
            return false;
        }
        // A short file is padded with zeros to the full block size; a longer one keeps its length.
        paramsFile.resize(std::max(paramsFile.size(), blockBufferSize));
    }
    Plugin plugin;
    if (!plugin.load(o.plugin, why))
        return false;
    FXHostInfo info = defaultHostInfo(o.rate);
    // The name is cut at the size of its field in case it has no terminator, and a null pointer
    // becomes an empty name, which then goes through the same lookup.
    const char* name = plugin.fx.FXInit(&info);
    *effectName = name ? std::string(name, strnlen(name, sizeof info.effectName)) : "";
    block->assign(blockBufferSize, 0);
    // From here on errors clear ok instead of returning, so that the reset and shutdown at the end
    // still run on a library that was initialised.
    bool ok = true;
    fxplot::EffectKind kind;
    if (!fxplot::effectKindFor(*effectName, &kind)) {
        *why = o.plugin + ": fxrack has no plot for the effect \"" + *effectName + "\"; it plots " +
               fxplot::plottableEffects;
        ok = false;
    } else if (!paramsFile.empty()) {
        plugin.fx.FXReceiveParams(paramsFile.data(), 0);
        // The block is asked back at once: a zero length, or a slot 0 byte other than 1 at offset
        // 32, shows that the plug-in did not take it. What is kept is the plug-in's answer, not
        // the bytes of the file.
        if (plugin.fx.FXSendParams(block->data()) == 0 || (*block)[32] != 1) {
            *why = o.paramsFile + ": the plug-in does not take this block (tag \"" + blockTag(paramsFile) +
                   "\") or its slot 0 is not in use";
            ok = false;
        }
    } else {
        // In a freshly loaded library the first call sets up slot 0, and the block then shows the
        // values the plug-in gave it.
        plugin.fx.FXGetNextParams();
        plugin.fx.FXSendParams(block->data());
    }
    // The --set changes come after the file, so they win over it. The && keeps the first error
    // message when something has failed already.
    ok = ok && applySets(o.sets, o.plugin, *block, 0, why);
    // runPlot dereferences the table for this tag without a test and relies on this check.
    if (ok && !paramTableFor(blockTag(*block).c_str())) {
        *why = o.plugin + ": fxrack has no parameter names for block tag \"" + blockTag(*block) + "\"";
        ok = false;
    }
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return ok;
}

// One measurement pass: a library loaded afresh (its delay lines, filter
// history and gate start from load), slot 0 received from the block with
// the pass's changes, then the host's calls for one run of processing.
bool runPass(const PlotOptions& o, const std::vector<uint8_t>& base, const std::vector<std::string>& changes,
             uint32_t frames, const fxplot::FillFrames& fill, const fxplot::TakeFrames& take, std::string* why)
{
    // Changes go into a copy, so one pass cannot alter the setting the next one starts from.
    std::vector<uint8_t> block = base;
    if (!applySets(changes, o.plugin, block, 0, why))
        return false;
    Plugin plugin;
    if (!plugin.load(o.plugin, why))
        return false;
    FXHostInfo info = defaultHostInfo(o.rate);
    plugin.fx.FXInit(&info);
    plugin.fx.FXReceiveParams(block.data(), 0);
    // These fields are filled in after FXInit was given the address of info, which is not passed
    // again, so info has to stay in place until FXShutDown. Two channels of four bytes make a
    // frame of 8 bytes.
    info.channels = 2;
    info.bytesPerSample = sizeof(int32_t);
    plugin.fx.FXBegProcess(0);
    // One buffer serves both ways: fill writes the test signal, the plug-in works on it in place
    // and take reads the result.
    std::vector<int32_t> buffer(2 * bufferFrames);
    for (uint32_t done = 0; done < frames; done += bufferFrames) {
        // 10000 frames go through as 4096, 4096 and 1808.
        const uint32_t count = std::min(bufferFrames, frames - done);
        fill(done, count, buffer.data());
        // The size is in bytes but the position below is in frames: the 1808 frames of that last
        // call are 14464 bytes at position 8192.
        info.bufferBytes = count * 2 * sizeof(int32_t);
        info.bufferPosition = done;
        plugin.fx.FXProcessBuffer(0, buffer.data());
        take(done, count, buffer.data());
    }
    plugin.fx.FXEndProcess(0);
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return true;
}

}  // namespace

// What can be refused cheaply is refused before the long measurement, and the output files are
// replaced as the last step, once picture and data both exist in full.
int runPlot(int argc, char** argv)
{
    PlotOptions o;
    std::string why, effectName;
    if (!parsePlotOptions(argc, argv, &o, &why))
        return fail(why);
    if (!o.dataFile.empty() && sameFile(o.dataFile, o.output))
        return fail("--data " + o.dataFile + ": the same file as the picture");
    // Tests each input against each output; the empty names of options not given are skipped.
    for (const std::string& read : {o.plugin, o.paramsFile})
        for (const std::string& written : {o.output, o.dataFile})
            if (!read.empty() && !written.empty() && sameFile(read, written))
                return fail(written + ": is the plug-in or its --params file; fxrack does not write over what it reads");
    std::vector<uint8_t> base;
    if (!userBlock(o, &effectName, &base, &why))
        return fail(why);
    // The outputs' folders are checked, and their temporary files made,
    // before anything is measured.
    OutputFile picture, data;
    if (!picture.create(o.output, &why) || (!o.dataFile.empty() && !data.create(o.dataFile, &why)))
        return fail(why);
    // The result needs no test, since userBlock has already accepted this effect name.
    fxplot::EffectKind kind;
    fxplot::effectKindFor(effectName, &kind);
    fxplot::Setting setting = settingOf(*paramTableFor(blockTag(base).c_str()), base);
    setting.curveChosen = !o.paramsFile.empty();
    // rfind from position 0 can match at the start alone, so this asks whether the set begins with
    // "satType=". A parameter file or such a set counts as the user having chosen the curve.
    for (const std::string& set : o.sets)
        setting.curveChosen = setting.curveChosen || set.rfind("satType=", 0) == 0;

    fxplot::MeasureContext context;
    context.sampleRate = o.rate;
    context.pluginName = baseName(o.plugin);
    context.effectName = effectName;
    // Lets the measuring code ask for passes without handling the plug-in itself. It captures
    // locals by reference, so it must not be kept beyond this function.
    const fxplot::RunPass run = [&](const std::vector<std::string>& changes, uint32_t frames,
                                    const fxplot::FillFrames& fill, const fxplot::TakeFrames& take, std::string* w) {
        return runPass(o, base, changes, frames, fill, take, w);
    };
    fxplot::Figure figure;
    if (!fxplot::measureFigure(kind, setting, context, run, &figure, &why))
        return fail(why);

    // The picture is built in memory first, so a drawing error leaves an existing output file
    // alone.
    std::vector<uint8_t> png;
    if (!fxplot::figurePng(figure, int(o.width), int(o.height), &png, &why))
        return fail(o.output + ": " + why);
    const std::string csv = o.dataFile.empty() ? "" : fxplot::figureCsv(figure);
    // Both are written whole, and on the disk, before either replaces its file.
    if (!picture.write(png.data(), png.size()))
        return fail(picture.writeError(), writeFailed);
    if (!o.dataFile.empty() && !data.write(csv.data(), csv.size()))
        return fail(data.writeError(), writeFailed);
    // The order matters: both files are completed before the first commit, so trouble with the
    // data file is found while the old picture is still there.
    if (!picture.complete(png.size(), &why) || (!o.dataFile.empty() && !data.complete(csv.size(), &why)) ||
        !picture.commit(png.size(), &why) || (!o.dataFile.empty() && !data.commit(csv.size(), &why)))
        return fail(why, writeFailed);
    std::string panels;
    for (const fxplot::Panel& p : figure.panels)
        panels += (panels.empty() ? "" : ", ") + p.id;
    std::printf("%s: %u x %u pixels, \"%s\" (%s)\n", o.output.c_str(), o.width, o.height, effectName.c_str(),
                panels.c_str());
    return 0;
}
