// fxrack: drives a plug-in the way the host does, from the command line.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch.h"
#include "hostlib.h"
#include "fxrack_play.h"
#include "fxrack_plot.h"
#include "fxrack_validate.h"
#include "fxrack_window.h"
#include "paramsettings.h"
#include "paramsfile.h"
#include "paramtext.h"
#include "pluginguard.h"
#include "slots.h"
#include "suitetables.h"
#include "wavfile.h"

using namespace fxhost;

namespace {

// Turns a command line into calls on one plug-in library: main strips --quiet, finds the command
// in a table and passes on the remaining arguments, and what the command returns becomes the exit
// code. The commands written out here inspect a library, print a saved parameter block, and render
// a WAV file. A render checks its arguments and files first, then initialises the plug-in, gives
// slot 0 its parameters, streams the audio through it buffer by buffer, and replaces the output
// files at the very end. One FXHostInfo is shared with the plug-in throughout a run, so its fields
// have to be filled in before the calls that depend on them.
constexpr const char* version = "fxrack 1.1";

// Exit codes.
constexpr int exitBadInput = 2;     // a bad argument or input file, or an output refused
constexpr int exitWriteFailed = 1;  // the output could not be written; it is left as it was
constexpr int exitPluginFailed = 3;  // the plug-in crashed, or broke the calling convention
// Follows the shell convention of 128 plus the signal number, with 2 for an interrupt.
constexpr int exitInterrupted = 130;

// Printed after the general usage and after each command's own help. It restates the constants
// above in words, so a changed or added code has to be changed here too.
const char exitCodesText[] =
    "exit codes: 0 done; 1 an output could not be written (it is left as it was), or a\n"
    "  validate check failed; 2 bad arguments, an unreadable input, or an output fxrack\n"
    "  refuses to write; 3 the plug-in crashed or broke the calling convention (the\n"
    "  line names the call); 130 interrupted (Ctrl-C)\n";

// Set by main before any command runs. It silences note(), the progress line and the render
// summary, and is handed on to batch runs; fail() does not look at it, so errors still appear.
bool quietRun = false;  // --quiet: errors only

// Returns the code it is given, so that a caller can report and leave in one statement, as in
// "return fail(why);". Most callers are refusing input and rely on the default code; failed writes
// pass exitWriteFailed.
int fail(const std::string& message, int code = exitBadInput)
{
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return code;
}

// Something taken leniently or worth knowing; the run goes on.
void note(const std::string& message)
{
    if (!quietRun)
        std::fprintf(stderr, "fxrack: %s\n", message.c_str());
}

// Accepts a whole decimal number within lowest to highest, both included, and leaves *value
// untouched when it returns false. With limits 1 and 1048576, "4096" passes, while "4096x" leaves
// *end at 'x', "" leaves end equal to text, and "1048577" is over the top.
bool parseUnsigned(const char* text, uint32_t lowest, uint32_t highest, uint32_t* value)
{
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would otherwise make a good number look bad.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull accepts a leading minus and wraps the result into a large unsigned value, hence the
    // separate test for '-'. Since highest is itself 32 bits wide, the cast below cannot lose
    // anything.
    if (end == text || *end != 0 || errno != 0 || text[0] == '-' || v < lowest || v > highest)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Takes a linear peak where 1.0 is full scale: 1.0 gives "0.0 dBFS" and 0.5 gives 20 * log10(0.5),
// printed as "-6.0 dBFS". Silence is answered first because the logarithm of zero has no finite
// value.
std::string dbfs(double peak)
{
    if (peak <= 0)
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(peak));
    return text;
}

// ---- info

// Every --set name of a table: unit, range, default, the words it takes and
// what it is called where a person reads it.
void printParams(const ParamTable& table)
{
    std::printf("parameters (--set NAME=VALUE):\n");
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        std::printf("  %-14s %-4s %-36s default %-6s %s\n", row.name, row.unit, paramAcceptedText(row).c_str(),
                    paramValueText(row, row.defaultValue).c_str(), row.label);
    }
}

// Every preset of a table, one a line: its name, then its --set options.
void printPresets(const ParamTable& table)
{
    std::printf("presets (--preset NAME):\n");
    // A table may have no presets at all; the null test in the loop condition then leaves just the
    // heading.
    for (int i = 0; table.presets && i < table.presets->count; ++i) {
        const ParamPreset& preset = table.presets->rows[i];
        std::printf("  %-14s %s\n", preset.name, setOptionsLine(presetSettings(preset)).c_str());
    }
}

// Works in two stages: the export list needs nothing but a loaded module, while the effect's name
// and block tag need the plug-in's functions to be called. A library that loads but is not
// complete therefore still gets its exports printed before the command fails.
int runInfo(int argc, char** argv)
{
    bool listParams = false, listPresets = false;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--params")
            listParams = true;
        else if (arg == "--presets")
            listPresets = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return fail(arg + ": unknown option");
        else
            positional.push_back(arg);
    }
    if (positional.size() != 1)
        return fail("info takes one argument, the plug-in (fxrack --help for usage)");
    const std::string path = positional[0];
    Plugin plugin;
    std::string why;
    const bool complete = plugin.load(path, &why);
    // load() can return false and still leave a module behind. Only without a module is there
    // nothing to list, so the verdict in `complete` is held back until the exports are out.
    if (!plugin.module)
        return fail(why);

    const std::vector<ExportEntry> exports = moduleExports(plugin.module);
    std::printf("%s\n", path.c_str());
    std::printf("exports:\n");
    for (const FXExportName& expected : fxExportNames) {
        // -1 stands for "not found", which is then printed as MISSING. A name found under another
        // ordinal is shown with both numbers.
        int ordinal = -1;
        for (const ExportEntry& e : exports)
            if (e.name == expected.name)
                ordinal = e.ordinal;
        if (ordinal < 0)
            std::printf("  %-18s MISSING\n", expected.name);
        else if (ordinal != expected.ordinal)
            std::printf("  %-18s @%-4d (expected @%d)\n", expected.name, ordinal, expected.ordinal);
        else
            std::printf("  %-18s @%d\n", expected.name, ordinal);
    }
    // The second pass goes the other way and lists what the library exports beyond the expected
    // names.
    for (const ExportEntry& e : exports) {
        bool known = false;
        for (const FXExportName& expected : fxExportNames)
            known = known || e.name == expected.name;
        if (!known)
            std::printf("  %-18s @%-4d (not a plug-in export)\n", e.name.c_str(), e.ordinal);
    }
    // From here on functions are called through plugin.fx, so an incomplete library has to stop
    // here.
    if (!complete)
        return fail(why);

    FXHostInfo info = defaultHostInfo(44100);
    const char* name = plugin.fx.FXInit(&info);
    std::printf("effect name: \"%s\"\n", name ? name : "(none)");
    // A slot is taken with its default values first, so that the block sent next describes one
    // slot in use; its tag is what selects the parameter table.
    plugin.fx.FXGetNextParams();
    std::vector<uint8_t> block(blockBufferSize);
    const uint32_t length = plugin.fx.FXSendParams(block.data());
    // Null for a tag without a table. --params and --presets then print nothing more, the tag line
    // says that there are no names, and the command still returns 0.
    const ParamTable* table = paramTableFor(blockTag(block).c_str());
    std::printf("block tag: \"%s\" (%u bytes for one slot)%s\n", blockTag(block).c_str(), length,
                table ? "" : ", no fxrack parameter names");
    if (listParams && table)
        printParams(*table);
    if (listPresets && table)
        printPresets(*table);
    // Releases the slot taken above before the library is shut down.
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return 0;
}

// ---- render

struct RenderOptions {
    // With --into, input and output stay empty and `inputs` holds the files instead.
    std::string plugin, input, output;
    std::vector<std::string> sets;
    std::string paramsFile, saveParamsFile, preset;
    std::string into;                 // --into DIR: every input rendered into it
    std::vector<std::string> inputs;  // with --into
    std::vector<std::string> passOn;  // with --into: the options each input's render takes
    bool stereo = false;  // a mono input processed as two equal channels, written as stereo
    // Frames, not samples or bytes: 4096 frames of 16-bit stereo are 16384 bytes.
    uint32_t bufferFrames = 4096;
    uint32_t start = 0;
    double tailSeconds = 0;
};

// Options and file names may come in any order; what is not an option or an option's value is
// collected and given its meaning by position afterwards. On false, *why holds the reason and *o
// may be partly filled.
bool parseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Copies each option and its value as typed, for use with --into, before the value is
        // checked below. For "--into out p.dll a.wav b.wav --set X=1" passOn becomes "--set",
        // "X=1"; --into itself is left out, since each job is a plain render. --stereo is the one
        // passed-on option without a value. A single "-" is not an option here: it names a
        // standard stream.
        if (arg.size() > 1 && arg[0] == '-' && arg != "--into") {
            o->passOn.push_back(arg);
            if (i + 1 < argc && arg != "--stereo")
                o->passOn.push_back(argv[i + 1]);
        }
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it again. That is also why a value may begin with '-', as in "--save-params -".
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *why = arg + ": needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--set") {
            if (!value(&v))
                return false;
            o->sets.push_back(v);
        } else if (arg == "--params") {
            if (!value(&o->paramsFile))
                return false;
        } else if (arg == "--save-params") {
            if (!value(&o->saveParamsFile))
                return false;
        } else if (arg == "--preset") {
            if (!value(&o->preset))
                return false;
        } else if (arg == "--stereo") {
            o->stereo = true;
        } else if (arg == "--into") {
            if (!value(&o->into))
                return false;
            continue;
        } else if (arg == "--buffer") {
            if (!value(&v))
                return false;
            if (!parseUnsigned(v.c_str(), 1, 1 << 20, &o->bufferFrames)) {
                *why = "--buffer " + v + ": expected a frame count from 1 to 1048576";
                return false;
            }
        } else if (arg == "--start") {
            if (!value(&v))
                return false;
            if (!parseUnsigned(v.c_str(), 0, 0xffffffffu, &o->start)) {
                *why = "--start " + v + ": expected a frame position from 0 to 4294967295";
                return false;
            }
        } else if (arg == "--tail") {
            if (!value(&v))
                return false;
            char* end = nullptr;
            o->tailSeconds = std::strtod(v.c_str(), &end);
            // Written as a negated range test so that "nan", which strtod accepts, is refused as
            // well: comparisons with it are false.
            if (end == v.c_str() || *end != 0 || !(o->tailSeconds >= 0 && o->tailSeconds <= 600)) {
                *why = "--tail " + v + ": expected seconds from 0 to 600";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *why = arg + ": unknown option";
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // Here the first name is the plug-in and the rest are inputs, so at least two are needed.
    // Without --into there must be exactly three, the last being the output.
    if (!o->into.empty()) {
        if (positional.size() < 2) {
            *why = "render --into DIR needs PLUGIN.dll and one or more IN.wav (fxrack --help for usage)";
            return false;
        }
        o->plugin = positional[0];
        o->inputs.assign(positional.begin() + 1, positional.end());
        return true;
    }
    if (positional.size() != 3) {
        *why = "render needs PLUGIN.dll IN.wav OUT.wav (fxrack --help for usage)";
        return false;
    }
    o->plugin = positional[0];
    o->input = positional[1];
    o->output = positional[2];
    return true;
}

// Outputs of one run, each replaced only when the whole run has succeeded.
struct RenderOutputs {
    OutputFile audio, block;
};

// One pass through the file in buffers of --buffer frames: read, hand to the
// plug-in, write. Memory stays at a few buffers whatever the length.
template <class Sample>
struct Streamer {
    // The references and the two numbers after them are filled in by position where runRender
    // builds a Streamer, so the order of these fields matters. The objects referred to must
    // outlive it.
    Plugin& plugin;
    // Must be the object whose address FXInit was given: the plug-in learns about each buffer
    // through it.
    FXHostInfo& info;
    const RenderOptions& o;
    wav::Reader& reader;
    wav::Writer& writer;
    const wav::Format& format;
    bool widen;  // mono frames handed over as stereo ones of two equal channels
    uint64_t totalFrames;
    // Levels gathered over the whole run, on reading and after processing; runRender reads them
    // for its summary.
    wav::ReadLevels in;
    wav::WriteLevels out;
    double seconds = 0;

    // `count` is in samples over all channels, not frames. The sample width picks the routine at
    // compile time: 16-bit files use int16_t, and the other formats go through int32_t with the
    // format saying how to unpack them.
    void decode(const uint8_t* raw, size_t count, Sample* samples)
    {
        if constexpr (sizeof(Sample) == 2)
            wav::decode16(raw, count, samples, &in);
        else
            wav::decode24(format, raw, count, samples, &in);
    }
    void encode(const Sample* samples, size_t count, uint8_t* raw)
    {
        if constexpr (sizeof(Sample) == 2)
            wav::encode16(samples, count, raw, &out);
        else
            wav::encode24(format, samples, count, raw, &out);
    }

    // 0 when done; otherwise fxrack's exit code, with the reason in `why`.
    int run(std::string* why)
    {
        const uint32_t fileChannels = format.channels;
        const uint32_t channels = widen ? 2 : fileChannels;
        const size_t frameBytes = format.bytesPerFrame();
        // `raw` holds file bytes and `written` holds output bytes. They differ in size when
        // widening: a mono buffer of 4096 16-bit frames is 8192 bytes in and 8192 * 2 / 1 = 16384
        // bytes out.
        std::vector<uint8_t> raw(size_t(o.bufferFrames) * frameBytes), written(raw.size() * channels / fileChannels);
        // Sized for the channels handed to the plug-in, so a widened buffer has room to grow in
        // place.
        std::vector<Sample> samples(size_t(o.bufferFrames) * channels), before;
        // A progress line once a render has taken half a second, on a terminal only.
        const bool terminal = !quietRun && _isatty(_fileno(stderr));
        bool progressShown = false;
        ULONGLONG lastProgress = GetTickCount64();
        LARGE_INTEGER frequency, begin, end;
        QueryPerformanceFrequency(&frequency);
        for (uint64_t done = 0; done < totalFrames; done += o.bufferFrames) {
            // Checked between buffers, so the plug-in is not left in the middle of a call and
            // runRender can still end processing and shut it down.
            if (interruptedByUser()) {
                *why = "interrupted; " + o.output + " is left as it was";
                return exitInterrupted;
            }
            // The last buffer may be short: 10000 frames in buffers of 4096 are handed over as
            // 4096, 4096 and 1808.
            const size_t count = size_t(std::min<uint64_t>(o.bufferFrames, totalFrames - done));
            // The input, then silence for the tail.
            const uint64_t left = reader.frames() - std::min(done, reader.frames());
            // With 9000 frames in the file and 1000 of tail, the third buffer starts at 8192 and
            // holds 1808 frames: 808 are read and 1000 are filled with silence. Once `done` has
            // passed the file's end, `left` is 0 and nothing more is read.
            const size_t fromFile = size_t(std::min<uint64_t>(count, left));
            if (fromFile > 0 && reader.read(raw.data(), fromFile, why) != fromFile) {
                *why = o.input + ": " + *why;
                return exitBadInput;
            }
            // `raw` still holds the previous buffer's bytes, which would otherwise be heard again
            // in the tail. Zero bytes are silence in all the formats a render takes, float
            // included.
            std::fill(raw.begin() + fromFile * frameBytes, raw.begin() + count * frameBytes, uint8_t(0));
            decode(raw.data(), count * fileChannels, samples.data());
            // Runs from the last frame to the first because the mono samples sit at the front of
            // the same buffer. With three frames, i = 2 fills 4 and 5, i = 1 fills 2 and 3, i = 0
            // fills 0 and 1; going forwards, frame 0 would overwrite sample 1 before it had been
            // read.
            if (widen)
                for (size_t i = count; i-- > 0;)
                    samples[2 * i] = samples[2 * i + 1] = samples[i];
            // Mono is the plug-ins' to pass through; what they leave alone is
            // copied bit for bit.
            if (channels == 1)
                before.assign(samples.begin(), samples.begin() + count);
            // FXProcessBuffer is given just the slot and the samples, so length, layout and
            // position reach the plug-in through `info` and have to be set before each call. The
            // length follows `count`, not --buffer, since the last buffer may be short.
            info.bufferBytes = uint32_t(count * channels * sizeof(Sample));
            info.channels = channels;
            info.bytesPerSample = sizeof(Sample);
            // The position is 32 bits wide and wraps to 0 after 4294967295, while `done` counts on
            // in 64 bits.
            info.bufferPosition = uint32_t(o.start + done);
            QueryPerformanceCounter(&begin);
            plugin.fx.FXProcessBuffer(0, samples.data());
            QueryPerformanceCounter(&end);
            // The two counter readings enclose the plug-in call alone, so reading, converting and
            // writing do not count towards the speed reported.
            seconds += double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
            // Encoded even when the raw bytes are written instead, because this is also what
            // gathers the output levels.
            encode(samples.data(), count * channels, written.data());
            // Compares samples, not bytes, and applies to mono alone, where the file's layout and
            // the output's are the same. A widened file has two channels here, so its raw bytes,
            // half the size needed, are never chosen.
            const bool untouched = channels == 1 && std::equal(before.begin(), before.end(), samples.begin());
            if (!writer.write(untouched ? raw.data() : written.data(), count, why))
                return exitWriteFailed;
            // The first progress line waits 500 ms, so short renders show none; later ones follow
            // at least 200 ms apart.
            if (terminal && GetTickCount64() - lastProgress >= (progressShown ? 200 : 500)) {
                std::fprintf(stderr, "\rrendering %5.1f %%", 100.0 * double(done + count) / double(totalFrames));
                lastProgress = GetTickCount64();
                progressShown = true;
            }
        }
        // Blanks the progress line and returns to its start, so that the summary does not land on
        // top of it.
        if (progressShown)
            std::fprintf(stderr, "\r                  \r");
        return 0;
    }
};

// Values a block holds outside the ranges the window keeps to are used as
// they stand, as the plug-in takes them; the user hears of each.
void noteValuesOutOfRange(const std::string& path, const std::vector<uint8_t>& current)
{
    const ParamTable* table = paramTableFor(blockTag(current).c_str());
    if (!table)
        return;
    for (int i = 0; i < table->rowCount; ++i) {
        const ParamRow& row = table->rows[i];
        // runRender passes the block the plug-in sent back, not the file's own bytes, so the
        // current format is the right one to read slot 0 with. Both ends of the range count as
        // inside.
        const int value = blockFieldValue(row, currentFormat(*table), current.data(), 0);
        if (value < row.number.minimum || value > row.number.maximum)
            note(path + ": " + row.name + " is " + paramValueText(row, value) + ", outside " + paramRangeText(row) +
                 "; used as it stands");
    }
}

// A path this run writes must not be one it reads.
bool refuseOverwriting(const std::string& option, const std::string& path, const RenderOptions& o, std::string* why)
{
    const struct {
        const std::string& file;
        const char* role;
    } readFiles[] = {{o.input, "the input file"}, {o.plugin, "the plug-in"}, {o.paramsFile, "the --params file"}};
    for (const auto& r : readFiles) {
        // An option that was not given has an empty path and is skipped. `option` carries its own
        // trailing space, so the message reads "--save-params x.blk: is ..." or, for the output,
        // starts with the path.
        if (!r.file.empty() && sameFile(path, r.file)) {
            *why = option + path + ": is " + r.role + "; fxrack does not write over what it reads";
            return true;
        }
    }
    return false;
}

// The order is deliberate: arguments, input, overwrite checks and the parameter file come before
// the plug-in is loaded, and the outputs' temporary files before it is initialised. After FXInit,
// each early return first calls FXShutDown.
int runRender(int argc, char** argv)
{
    watchInterrupts();
    RenderOptions o;
    std::string why;
    if (!parseRenderOptions(argc, argv, &o, &why))
        return fail(why);
    if (!o.into.empty()) {
        const DWORD attributes = GetFileAttributesW(widePath(o.into).c_str());
        // The failure value has all bits set, the directory bit among them, so it has to be tested
        // for by itself.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail("--into " + o.into + ": not a folder");
        // Each job gets the plug-in first and then the options as typed. No more jobs run at once
        // than there are inputs or processor cores.
        std::vector<std::string> arguments = {o.plugin};
        arguments.insert(arguments.end(), o.passOn.begin(), o.passOn.end());
        const std::vector<fxrack::BatchJob> jobs = fxrack::batchJobs(o.inputs, o.into);
        const int parallel = std::min<int>(fxrack::machineCores(), int(jobs.size()));
        return fxrack::runBatch(jobs, arguments, parallel, quietRun);
    }
    // One stream cannot carry both audio and a parameter block; the next test is the same rule for
    // reading.
    if (isStandardStream(o.output) && isStandardStream(o.saveParamsFile))
        return fail("--save-params -: standard output already carries the audio");
    if (isStandardStream(o.input) && isStandardStream(o.paramsFile))
        return fail("--params -: standard input already carries the audio");

    InputFile input;
    wav::Reader reader;
    if (!input.open(o.input, &why))
        return fail(why);
    if (!reader.open(input, &why))
        return fail(o.input + ": " + why);
    const wav::Format& format = reader.format();
    if (refuseOverwriting("", o.output, o, &why) ||
        (!o.saveParamsFile.empty() && refuseOverwriting("--save-params ", o.saveParamsFile, o, &why)))
        return fail(why);
    if (!o.saveParamsFile.empty() && sameFile(o.saveParamsFile, o.output))
        return fail("--save-params " + o.saveParamsFile + ": is also the output file");
    ParamsFile params;
    if (!o.paramsFile.empty()) {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(o.paramsFile, &bytes, &why) || !takeParamsFile(o.paramsFile, std::move(bytes), &params, &why))
            return fail(why);
    }
    // --stereo on a file that is stereo already changes nothing apart from the notice.
    const bool widen = o.stereo && format.channels == 1;
    if (o.stereo && !widen)
        note("--stereo: " + o.input + " is stereo already");
    Plugin plugin;
    if (!plugin.load(o.plugin, &why))
        return fail(why);

    // Frames of silence after the input, so echoes ring out.
    const uint64_t tailFrames = uint64_t(std::floor(o.tailSeconds * format.sampleRate));
    // The tail is rounded down to whole frames: 0.5 s at 44100 Hz adds 22050. The total is fixed
    // now because the writer is told it before the first sample.
    const uint64_t totalFrames = reader.frames() + tailFrames;

    // The outputs' folders are checked, and their temporary files made,
    // before any work is done.
    RenderOutputs outputs;
    if (!outputs.audio.create(o.output, &why) ||
        (!o.saveParamsFile.empty() && !outputs.block.create(o.saveParamsFile, &why)))
        return fail(why);
    setOutcomeNote(isStandardStream(o.output) ? "what went to the standard output is cut short"
                                               : o.output + " is left as it was");
    for (const std::string& notice : reader.notices())
        note(o.input + ": " + notice);

    FXHostInfo info = defaultHostInfo(format.sampleRate);
    plugin.fx.FXInit(&info);
    std::vector<uint8_t> block(blockBufferSize);
    if (!params.block.empty()) {
        plugin.fx.FXReceiveParams(params.block.data(), 0);
        // Sending the block back shows whether the plug-in took it: a length of 0, or an in-use
        // byte for slot 0 other than 1, means that there is nothing to render with.
        if (plugin.fx.FXSendParams(block.data()) == 0 || block[32] != 1) {
            plugin.fx.FXShutDown();
            return fail(o.paramsFile + ": the plug-in does not take this block (tag \"" + blockTag(params.block) +
                        "\") or its slot 0 is not in use");
        }
        noteValuesOutOfRange(o.paramsFile, block);
    } else {
        // Without a block to start from, the plug-in hands out a slot with its defaults, and its
        // block is fetched so that the settings below have a tag and record to work on.
        plugin.fx.FXGetNextParams();
        plugin.fx.FXSendParams(block.data());
    }
    std::vector<std::string> sets;
    // Gathers the settings file's values, the preset's and the --set options into one list. With
    // none, the plug-in keeps the values it has.
    if (!runSettings(o.plugin, block, o.paramsFile, params, o.preset, o.sets, &sets, &why)) {
        plugin.fx.FXShutDown();
        return fail(why);
    }
    if (!sets.empty()) {
        plugin.fx.FXSendParams(block.data());
        // Changes the record in `block`, not the plug-in, which gets the new values when it
        // receives the block again.
        if (!applySets(sets, o.plugin, block, 0, &why)) {
            plugin.fx.FXShutDown();
            return fail(why);
        }
        // As when a project opens: the instance comes back from its block.
        plugin.fx.FXResetParams(-1);
        plugin.fx.FXReceiveParams(block.data(), 0);
    }
    uint32_t blockLength = 0;
    if (!o.saveParamsFile.empty()) {
        // Taken after all settings are applied, so the saved block holds the values the render
        // uses. The length is kept for completing and committing the file.
        blockLength = plugin.fx.FXSendParams(block.data());
        if (!outputs.block.write(block.data(), blockLength)) {
            plugin.fx.FXShutDown();
            return fail(outputs.block.writeError(), exitWriteFailed);
        }
    }
    if (format.channels == 1 && !widen)
        note(o.input + " is mono; plug-ins pass mono audio through unchanged (--stereo processes it as two equal "
                       "channels and writes stereo)");

    // A mono input made stereo gets a format chunk of its own.
    wav::Format outFormat = format;
    outFormat.channels = widen ? 2 : format.channels;
    const std::vector<uint8_t> outFmt = widen ? wav::canonicalFmtChunk(outFormat) : reader.fmtChunk();
    // The WAV header comes before the audio, and a standard output such as a pipe cannot be
    // rewound to correct it.
    const wav::Sizes sizes = isStandardStream(o.output) ? wav::Sizes::toTheEnd : wav::Sizes::exact;
    wav::Writer writer;
    if (!writer.begin(outputs.audio, outFormat, outFmt, totalFrames, &reader, &why, sizes)) {
        plugin.fx.FXShutDown();
        return fail(outputs.audio.writeError().empty() ? o.output + ": " + why : outputs.audio.writeError(),
                    exitWriteFailed);
    }
    // The delay and saturation libraries take their full scale from the
    // sample width at FXBegProcess: describe the buffers before it.
    const bool wide = format.bitsPerSample != 16;
    info.channels = outFormat.channels;
    info.bytesPerSample = wide ? 4 : 2;
    plugin.fx.FXBegProcess(0);
    // Both are built because the sample type is fixed at compile time, but one of them runs; the
    // summary must read its levels from that same one.
    Streamer<int16_t> narrow{plugin, info, o, reader, writer, format, widen, totalFrames, {}, {}};
    Streamer<int32_t> broad{plugin, info, o, reader, writer, format, widen, totalFrames, {}, {}};
    int status = wide ? broad.run(&why) : narrow.run(&why);
    // Reached whatever run() returned, so a failed read or an interrupt also ends processing and
    // shuts the library down before the error is reported.
    plugin.fx.FXEndProcess(0);
    plugin.fx.FXShutDown();
    if (status == 0 && !writer.finish(&why))
        status = exitWriteFailed;
    // The output file's own error is preferred when it has one; otherwise the writer's reason is
    // given with the path in front.
    if (status == exitWriteFailed && !outputs.audio.writeError().empty())
        why = outputs.audio.writeError();
    else if (status == exitWriteFailed)
        why = o.output + ": " + why;
    // Leaves before anything is committed, which is how the old output survives a failed or
    // interrupted render.
    if (status != 0)
        return fail(why, status);
    // Both complete on the disk before either replaces its file.
    const bool saveBlock = !o.saveParamsFile.empty();
    if (!outputs.audio.complete(writer.fileSize(), &why) || (saveBlock && !outputs.block.complete(blockLength, &why)) ||
        !outputs.audio.commit(writer.fileSize(), &why) || (saveBlock && !outputs.block.commit(blockLength, &why)))
        return fail(why, exitWriteFailed);

    const wav::ReadLevels& in = wide ? broad.in : narrow.in;
    const wav::WriteLevels& out = wide ? broad.out : narrow.out;
    const double seconds = wide ? broad.seconds : narrow.seconds;
    // Includes the tail, as the plug-in processed it too. The speed is audio time over plug-in
    // time: 10 s processed in 0.05 s is 200x, and 0 is printed when no time was measured.
    const double audioSeconds = double(totalFrames) / format.sampleRate;
    // Standard output carries the audio; the summary goes with the notices.
    FILE* summary = isStandardStream(o.output) ? stderr : stdout;
    if (!quietRun)
        std::fprintf(summary, "%llu frames, %.2f s of audio, processed in %.3f s (%.0fx real time), peak in %s, out %s, "
                    "clipped %llu on reading, %llu at full scale after processing\n",
                    static_cast<unsigned long long>(totalFrames), audioSeconds, seconds,
                    seconds > 0 ? audioSeconds / seconds : 0.0, dbfs(in.peak).c_str(), dbfs(out.peak).c_str(),
                    static_cast<unsigned long long>(in.clipped), static_cast<unsigned long long>(out.atFullScale));
    return 0;
}

// ---- params

// A block file for people: its tag, then each slot in use as the --set line
// that makes its record, which a settings file can hold.
int runParams(int argc, char** argv)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-')
            return fail(arg + ": unknown option");
        positional.push_back(arg);
    }
    if (positional.size() != 1)
        return fail("params takes one argument, the block file (fxrack --help for usage)");
    const std::string path = positional[0];
    std::vector<uint8_t> bytes;
    ParamsFile file;
    std::string why;
    if (!readFileBytes(path, &bytes, &why) || !takeParamsFile(path, std::move(bytes), &file, &why))
        return fail(why);
    // Settings text is already readable and has no slots to list.
    if (file.isText)
        return fail(path + ": settings text, not a parameter block; it prints as it stands");
    const std::string tag = blockTag(file.block);
    // The format is looked up by the file's own tag, so a block in an older format is read with
    // its own slot count and record layout; the table supplies the names.
    const BlockFormat* format = blockFormatFor(tag.c_str());
    const ParamTable* table = tableOfBlockFormat(tag.c_str());
    if (!format || !table)
        return fail(path + ": block tag \"" + tag + "\" is none that fxrack has parameter names for");
    std::string inUse;
    // One byte per slot says whether it is in use, and 1 means yes. With slots 0 and 2 set, the
    // list reads "0 2".
    for (int s = 0; s < format->slotsCovered; ++s)
        if (file.block[blockFlagsOffset + s] == 1)
            inUse += (inUse.empty() ? "" : " ") + std::to_string(s);
    const std::string current = currentFormat(*table).tag;
    std::printf("# block \"%s\"%s, %s\n", tag.c_str(),
                tag == current ? "" : (" (an older format of \"" + current + "\")").c_str(),
                inUse.empty() ? "no slot in use" : ("slots in use: " + inUse).c_str());
    for (int s = 0; s < format->slotsCovered; ++s) {
        if (file.block[blockFlagsOffset + s] != 1)
            continue;
        std::vector<const ParamRow*> outside;
        // Records lie one after another: with a start of 100 and records of 40 bytes, slot 2's
        // begins at 100 + 40 * 2 = 180.
        const uint8_t* record = file.block.data() + format->recordStart + size_t(format->recordSize) * s;
        const std::vector<std::string> settings = recordSettings(*table, *format, record, &outside);
        std::printf("# slot %d\n%s\n", s, setOptionsLine(settings).c_str());
        // These go to stderr through note(), so the standard output still holds nothing but the
        // tag lines and settings.
        for (const ParamRow* row : outside)
            note(path + ": slot " + std::to_string(s) + ": " + row->name + " lies outside " + paramRangeText(*row));
    }
    return 0;
}

}  // namespace

namespace {

// Every command: its name, what runs it, its usage lines and its help.
struct Command {
    const char* name;
    // Gets the arguments after the command's name and returns the process's exit code.
    int (*run)(int argc, char** argv);
    const char* synopsis;
    const char* help;
};

// Both the usage text and main's dispatch walk this table, so a new row is enough to add a command
// to both, in the order listed.
const Command commands[] = {
    {"info", runInfo, "  fxrack info PLUGIN.dll [--params] [--presets]\n",
     "Lists the library's exports and their ordinals, the effect's name and the tag of\n"
     "the block it writes. --params lists every --set name with its unit, range,\n"
     "default and the words it takes; --presets lists the named settings, one a line:\n"
     "the name, then its --set options.\n"},
    {"params", runParams, "  fxrack params FILE.blk\n",
     "Prints a parameter block for people: a line naming its tag and the slots in use,\n"
     "then each slot in use as the --set options that make its record. One slot's\n"
     "line, kept in a file, is a settings file that --params reads.\n"},
    {"render", runRender,
     "  fxrack render PLUGIN.dll IN.wav OUT.wav [--preset NAME] [--set NAME=VALUE]... [--params FILE]\n"
     "                [--save-params FILE] [--buffer FRAMES] [--start FRAME] [--tail SECONDS] [--stereo]\n",
     "Renders IN.wav through slot 0 of the plug-in into OUT.wav, as the host does.\n"
     "  --set NAME=VALUE    a parameter in the setup window's units (fxrack info --params)\n"
     "  --preset NAME       start from a named setting (fxrack info --presets); --set\n"
     "                      values apply after it\n"
     "  --params FILE       start from a saved parameter block, or from a text file of\n"
     "                      NAME=VALUE settings (what fxrack params prints for a slot)\n"
     "  --save-params FILE  save the parameters as a block\n"
     "  --stereo            process a mono file as two equal channels and write stereo\n"
     "  --buffer FRAMES     frames per buffer, 1 to 1048576 (4096)\n"
     "  --start FRAME       host position of the first frame (0)\n"
     "  --tail SECONDS      silence appended so echoes ring out, up to 600 (0)\n"
     "16-, 24-, 32-bit PCM and 32-bit float WAV and RF64, mono or stereo. OUT.wav is\n"
     "written beside itself under a temporary name and replaced only when the render\n"
     "has succeeded; files longer than 4 GiB are written as RF64. IN.wav - reads\n"
     "standard input; OUT.wav - writes standard output, its sizes \"to the end of the\n"
     "file\", with the summary on stderr.\n"},
    {"shot", runShot, "  fxrack shot PLUGIN.dll OUT.png [--slot N] [--track N] [--preset NAME] [--set NAME=VALUE]...\n",
     "Saves a PNG of a slot's setup window as the host opens it (needs a display).\n"},
    {"gui", runGui,
     "  fxrack gui PLUGIN.dll [--slot N] [--track N] [--preset NAME] [--set NAME=VALUE]... [--save-params FILE]\n",
     "Opens a host window with the slot's setup window and logs every notification;\n"
     "--save-params saves the block when the window closes.\n"},
    {"play", runPlay,
     "  fxrack play PLUGIN.dll IN.wav [--out HEARD.wav] [--slot N] [--track N] [--preset NAME]\n"
     "              [--set NAME=VALUE]...\n"
     "              [--params FILE] [--save-params FILE] [--buffer FRAMES] [--start SECONDS] [--loop]\n"
     "              [--no-window] [--hold] [--device NAME|none]\n",
     "Plays IN.wav through the plug-in live while its setup window is edited; --out\n"
     "keeps what was heard.\n"},
    {"plot", runPlot,
     "  fxrack plot PLUGIN.dll OUT.png [--set NAME=VALUE]... [--params FILE] [--rate HZ] [--size WxH]\n"
     "              [--data OUT.csv]\n",
     "Draws what a setting does, measured through slot 0 of the plug-in; --data writes\n"
     "every drawn point as CSV.\n"},
    {"validate", runValidate,
     "  fxrack validate PLUGIN.dll [--quick] [--only GROUP[,GROUP]...] [--json REPORT.json]\n"
     "                  [--min-speed FACTOR] [--timeout SECONDS]\n",
     "Checks that a library keeps the plug-in interface's contract, one line per check\n"
     "and one as each group starts; --only runs the groups named (exports, init, slots,\n"
     "block, processing, threads, window, speed); exits 1 when a check failed.\n"},
};

// Goes to stdout when help was asked for and to stderr when the command was missing.
void printUsage(FILE* to)
{
    std::fputs("usage:\n", to);
    for (const Command& c : commands)
        std::fputs(c.synopsis, to);
    std::fputs("  fxrack COMMAND --help | --version\n"
               "options of every command: --quiet (errors only)\n",
               to);
    std::fputs(exitCodesText, to);
}

}  // namespace

int main()
{
    SetConsoleOutputCP(CP_UTF8);
    // Set up before any command can load a plug-in, with the exit codes for a failed plug-in and
    // an interrupt.
    guardPluginRuns(exitPluginFailed, exitInterrupted);
    catchInterrupts();
    // UTF-8 arguments from the wide command line, so that any file name works.
    std::vector<std::string> args = utf8Arguments();
    // Drops the program's own name, so that args[0] is the command.
    args.erase(args.begin());
    // --quiet is taken out wherever it stands, so the commands need not know it: "--quiet render a
    // b c" and "render a b c --quiet" end up the same.
    for (auto a = args.begin(); a != args.end();) {
        if (*a == "--quiet" || *a == "-q") {
            quietRun = true;
            a = args.erase(a);
        } else {
            ++a;
        }
    }
    // The pointers lead into the strings of `args`, which therefore must not be changed from here
    // on. The closing null is not counted in argc.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = int(args.size());

    if (argc < 1) {
        printUsage(stderr);
        return exitBadInput;
    }
    const std::string command = argv[0];
    // Handled ahead of the table and absent from the usage text.
    if (command == validateGroupCommand)
        return runValidateGroup(argc - 1, argv.data() + 1);
    if (command == "-h" || command == "--help" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("%s\n", version);
        return 0;
    }
    for (const Command& c : commands) {
        if (command != c.name)
            continue;
        // Help is recognised directly after the command's name; further along, it is left to the
        // command's own parsing.
        if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
            std::printf("usage:\n%s\n%s\n%s", c.synopsis, c.help, exitCodesText);
            return 0;
        }
        return c.run(argc - 1, argv.data() + 1);
    }
    return fail("unknown command \"" + command + "\" (fxrack --help lists the commands)");
}
