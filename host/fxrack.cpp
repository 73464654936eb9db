// fxrack: drives a plug-in the way the host does, from the command line.
#include <windows.h>

#include <io.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostlib.h"
#include "fxrack_play.h"
#include "fxrack_plot.h"
#include "fxrack_validate.h"
#include "fxrack_window.h"
#include "paramtable.h"

using namespace fxhost;

namespace {

constexpr int badInput = 2;

const char usageText[] =
    "usage:\n"
    "  fxrack info PLUGIN.dll\n"
    "  fxrack render PLUGIN.dll IN.wav OUT.wav [--set NAME=VALUE]... [--params FILE]\n"
    "                [--save-params FILE] [--buffer FRAMES] [--start FRAME] [--tail SECONDS]\n"
    "  fxrack shot PLUGIN.dll OUT.png [--slot N] [--track N] [--set NAME=VALUE]...\n"
    "  fxrack gui PLUGIN.dll [--slot N] [--track N] [--set NAME=VALUE]... [--save-params FILE]\n"
    "  fxrack play PLUGIN.dll IN.wav [--out HEARD.wav] [--slot N] [--track N] [--set NAME=VALUE]...\n"
    "              [--params FILE] [--save-params FILE] [--buffer FRAMES] [--start SECONDS] [--loop]\n"
    "              [--no-window] [--device NAME|none]\n"
    "  fxrack plot PLUGIN.dll OUT.png [--set NAME=VALUE]... [--params FILE] [--rate HZ] [--size WxH]\n"
    "              [--data OUT.csv]\n"
    "  fxrack validate PLUGIN.dll [--quick] [--json REPORT.json] [--min-speed FACTOR] [--timeout SECONDS]\n";

int fail(const std::string& message)
{
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return badInput;
}

bool parseUnsigned(const char* text, uint32_t lowest, uint32_t highest, uint32_t* value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || text[0] == '-' || v < lowest || v > highest)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

std::string dbfs(double peak)
{
    if (peak <= 0)
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(peak));
    return text;
}

// ---- info

int runInfo(int argc, char** argv)
{
    if (argc != 1)
        return fail("info takes one argument, the plug-in (fxrack --help for usage)");
    const std::string path = argv[0];
    Plugin plugin;
    std::string why;
    const bool complete = plugin.load(path, &why);
    if (!plugin.module)
        return fail(why);

    const std::vector<ExportEntry> exports = moduleExports(plugin.module);
    std::printf("%s\n", path.c_str());
    std::printf("exports:\n");
    for (const FXExportName& expected : fxExportNames) {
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
    for (const ExportEntry& e : exports) {
        bool known = false;
        for (const FXExportName& expected : fxExportNames)
            known = known || e.name == expected.name;
        if (!known)
            std::printf("  %-18s @%-4d (not a plug-in export)\n", e.name.c_str(), e.ordinal);
    }
    if (!complete)
        return fail(why);

    FXHostInfo info = defaultHostInfo(44100);
    const char* name = plugin.fx.FXInit(&info);
    std::printf("effect name: \"%s\"\n", name ? name : "(none)");
    plugin.fx.FXGetNextParams();
    std::vector<uint8_t> block(blockBufferSize);
    const uint32_t length = plugin.fx.FXSendParams(block.data());
    std::printf("block tag: \"%s\" (%u bytes for one slot)%s\n", blockTag(block).c_str(), length,
                paramTableFor(blockTag(block).c_str()) ? "" : ", no fxrack parameter names");
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return 0;
}

// ---- render

struct RenderOptions {
    std::string plugin, input, output;
    std::vector<std::string> sets;
    std::string paramsFile, saveParamsFile;
    uint32_t bufferFrames = 4096;
    uint32_t start = 0;
    double tailSeconds = 0;
};

bool parseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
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
    if (positional.size() != 3) {
        *why = "render needs PLUGIN.dll IN.wav OUT.wav (fxrack --help for usage)";
        return false;
    }
    o->plugin = positional[0];
    o->input = positional[1];
    o->output = positional[2];
    return true;
}

template <class Sample>
double peakOf(const std::vector<Sample>& samples)
{
    double peak = 0;
    for (Sample s : samples)
        peak = std::fmax(peak, std::fabs(static_cast<double>(s)));
    return peak;
}

template <class Sample>
double processAll(Plugin& plugin, FXHostInfo& info, std::vector<Sample>& samples, const WavAudio& audio,
                  const RenderOptions& o)
{
    const uint32_t frames = static_cast<uint32_t>(samples.size() / audio.channels);
    // A progress line once a render has taken half a second, on a terminal only.
    const bool terminal = _isatty(_fileno(stderr));
    bool progressShown = false;
    ULONGLONG lastProgress = GetTickCount64();
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    double seconds = 0;
    for (uint32_t done = 0; done < frames; done += o.bufferFrames) {
        const uint32_t count = std::min(o.bufferFrames, frames - done);
        info.bufferBytes = count * audio.channels * sizeof(Sample);
        info.channels = audio.channels;
        info.bytesPerSample = sizeof(Sample);
        info.bufferPosition = o.start + done;
        QueryPerformanceCounter(&begin);
        plugin.fx.FXProcessBuffer(0, samples.data() + size_t(done) * audio.channels);
        QueryPerformanceCounter(&end);
        seconds += double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
        if (terminal && GetTickCount64() - lastProgress >= (progressShown ? 200 : 500)) {
            std::fprintf(stderr, "\rrendering %5.1f %%", 100.0 * (done + count) / frames);
            lastProgress = GetTickCount64();
            progressShown = true;
        }
    }
    if (progressShown)
        std::fprintf(stderr, "\r                  \r");
    return seconds;
}

int runRender(int argc, char** argv)
{
    RenderOptions o;
    std::string why;
    if (!parseRenderOptions(argc, argv, &o, &why))
        return fail(why);

    WavAudio audio;
    if (!readWav(o.input, &audio, &why))
        return fail(why);
    std::vector<uint8_t> paramsFile;
    if (!o.paramsFile.empty()) {
        if (!readFileBytes(o.paramsFile, &paramsFile, &why))
            return fail(why);
        if (paramsFile.size() < 76 || std::memchr(paramsFile.data(), 0, 32) == nullptr)
            return fail(o.paramsFile + ": not a parameter block (too short or no tag)");
        paramsFile.resize(std::max(paramsFile.size(), blockBufferSize));
    }
    Plugin plugin;
    if (!plugin.load(o.plugin, &why))
        return fail(why);

    // Frames of silence after the input, so echoes ring out.
    const double tailFrames = std::floor(o.tailSeconds * audio.sampleRate);
    if (audio.frames + tailFrames > 0x7fffffff / 8)
        return fail("--tail: the rendered audio would be too long");
    const uint32_t totalFrames = audio.frames + static_cast<uint32_t>(tailFrames);
    audio.samples16.resize(audio.bitsPerSample == 16 ? size_t(totalFrames) * audio.channels : 0);
    audio.samples32.resize(audio.bitsPerSample != 16 ? size_t(totalFrames) * audio.channels : 0);
    audio.frames = totalFrames;

    FXHostInfo info = defaultHostInfo(audio.sampleRate);
    plugin.fx.FXInit(&info);
    std::vector<uint8_t> block(blockBufferSize);
    if (!paramsFile.empty()) {
        plugin.fx.FXReceiveParams(paramsFile.data(), 0);
        if (plugin.fx.FXSendParams(block.data()) == 0 || block[32] != 1) {
            plugin.fx.FXShutDown();
            return fail(o.paramsFile + ": the plug-in does not take this block (tag \"" + blockTag(paramsFile) +
                        "\") or its slot 0 is not in use");
        }
    } else {
        plugin.fx.FXGetNextParams();
    }
    if (!o.sets.empty()) {
        plugin.fx.FXSendParams(block.data());
        if (!applySets(o.sets, o.plugin, block, &why)) {
            plugin.fx.FXShutDown();
            return fail(why);
        }
        // As when a project opens: the instance comes back from its block.
        plugin.fx.FXResetParams(-1);
        plugin.fx.FXReceiveParams(block.data(), 0);
    }
    if (!o.saveParamsFile.empty()) {
        const uint32_t length = plugin.fx.FXSendParams(block.data());
        if (!writeFileReplacing(o.saveParamsFile, block.data(), length, &why)) {
            plugin.fx.FXShutDown();
            return fail(why);
        }
    }
    if (audio.channels == 1)
        std::fprintf(stderr, "fxrack: %s is mono; plug-ins pass mono audio through unchanged\n", o.input.c_str());

    const double fullScale = audio.bitsPerSample == 16 ? 32768.0 : 8388608.0;
    const double inPeak = (audio.bitsPerSample == 16 ? peakOf(audio.samples16) : peakOf(audio.samples32)) / fullScale;
    // The delay and saturation libraries take their full scale from the
    // sample width at FXBegProcess: describe the buffers before it.
    info.channels = audio.channels;
    info.bytesPerSample = audio.hostBytesPerSample();
    plugin.fx.FXBegProcess(0);
    const double seconds = audio.bitsPerSample == 16 ? processAll(plugin, info, audio.samples16, audio, o)
                                                     : processAll(plugin, info, audio.samples32, audio, o);
    plugin.fx.FXEndProcess(0);
    plugin.fx.FXShutDown();
    const double outPeak =
        (audio.bitsPerSample == 16 ? peakOf(audio.samples16) : peakOf(audio.samples32)) / fullScale;

    if (!writeWav(o.output, audio, &why))
        return fail(why);
    const double audioSeconds = double(audio.frames) / audio.sampleRate;
    std::printf("%u frames, %.2f s of audio, processed in %.3f s (%.0fx real time), peak in %s, out %s\n",
                audio.frames, audioSeconds, seconds, seconds > 0 ? audioSeconds / seconds : 0.0,
                dbfs(inPeak).c_str(), dbfs(outPeak).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(usageText, stderr);
        return badInput;
    }
    const std::string command = argv[1];
    if (command == "info")
        return runInfo(argc - 2, argv + 2);
    if (command == "render")
        return runRender(argc - 2, argv + 2);
    if (command == "shot")
        return runShot(argc - 2, argv + 2);
    if (command == "gui")
        return runGui(argc - 2, argv + 2);
    if (command == "play")
        return runPlay(argc - 2, argv + 2);
    if (command == "plot")
        return runPlot(argc - 2, argv + 2);
    if (command == "validate")
        return runValidate(argc - 2, argv + 2);
    if (command == validateGroupCommand)
        return runValidateGroup(argc - 2, argv + 2);
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(usageText, stdout);
        return 0;
    }
    return fail("unknown command \"" + command + "\" (fxrack --help lists the commands)");
}
