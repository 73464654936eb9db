// The plug-ins' side of the peer benchmark, run under Wine: it reads one
// request a line from standard input and answers each with the time the
// plug-in took per frame, so that a native driver can alternate it with the
// native peers in one interleaved run.
//
//   time LIBRARY.dll BITS BUFFERS FRAMES [NAME=VALUE ...]  ->  ns PER_FRAME
//   begin LIBRARY.dll SLOTS                               ->  ns PER_SLOT
//
// `time` processes BUFFERS buffers of FRAMES stereo frames of noise (16-bit,
// or 32-bit carrying 24-bit audio) at advancing host positions through slot
// 0 with the given settings, after one buffer to warm up; only the
// FXProcessBuffer calls are timed (the refills of the buffer taken off).
// They go straight to the library's export, as a host calls it: fxrack's
// call guard (its trampolines, core/plugincall.h) is not in the timed path.
// `begin` reserves SLOTS slots and times FXBegProcess for each, as a host
// starting playback does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/hostlib.h"
#include "suitetables.h"

namespace {

constexpr uint32_t sampleRate = 44100;

// The buffers are cut from a tape of noise longer than any branch history:
// given the same samples in every buffer, a processor learns the buffer's
// branches and an effect with branches on its samples runs several times
// faster than on new sound. peer_bench feeds its peers the same tape.
constexpr uint32_t tapeFrames = 1u << 18;

// Noise at about -6 dB full scale, the same for every request.
template <class Sample>
std::vector<Sample> material(uint32_t frames, double fullScale)
{
    std::vector<Sample> s(2 * size_t{frames});
    uint32_t state = 2463534242u;
    for (Sample& v : s) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<Sample>((static_cast<int32_t>(state) / 2147483648.0) * 0.5 * fullScale);
    }
    return s;
}

// The buffers are timed as a run, each refilled from the next piece of
// `tape` first (as a host fills its buffer), the refills timed alone and
// taken off (negative when processing took no longer than refilling): a
// clock read per buffer would cost, under Wine, as much as a short buffer's
// work.
using ProcessBuffer = int(__stdcall*)(int32_t, void*);

template <class Sample>
double timeBuffers(ProcessBuffer process, FXHostInfo& info, int buffers, uint32_t bufferFrames,
                   const std::vector<Sample>& tape)
{
    const size_t samples = 2 * size_t{bufferFrames};
    const size_t pieces = tape.size() / samples;
    std::vector<Sample> buffer(samples);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    info.bytesPerSample = sizeof(Sample);
    info.channels = 2;
    info.bufferBytes = static_cast<uint32_t>(buffer.size() * sizeof(Sample));
    const auto ticksOf = [&](bool processing) {
        QueryPerformanceCounter(&start);
        for (int b = 0; b < buffers; ++b) {
            const auto piece = tape.begin() + static_cast<ptrdiff_t>((size_t(b) % pieces) * samples);
            std::copy(piece, piece + static_cast<ptrdiff_t>(samples), buffer.begin());
            info.bufferPosition = static_cast<uint32_t>((b + 1) * bufferFrames);
            if (processing)
                process(0, buffer.data());
        }
        QueryPerformanceCounter(&end);
        return end.QuadPart - start.QuadPart;
    };
    info.bufferPosition = 0;
    process(0, buffer.data());  // to warm up
    const LONGLONG processed = ticksOf(true);
    // The refills' fastest of three: a busy machine only ever adds time.
    const LONGLONG refills = std::min({ticksOf(false), ticksOf(false), ticksOf(false)});
    if (processed <= refills)
        return -1;
    return 1e9 * static_cast<double>(processed - refills) / static_cast<double>(frequency.QuadPart) / buffers /
           bufferFrames;
}

// The library loaded once for all its requests, or null with a reason.
const fxrack::Plugin* pluginOf(const std::string& library,
                               std::map<std::string, std::unique_ptr<fxrack::Plugin>>& loaded, std::string* why)
{
    auto& plugin = loaded[library];
    if (!plugin) {
        plugin = std::make_unique<fxrack::Plugin>();
        if (!plugin->load(library, why)) {
            loaded.erase(library);
            return nullptr;
        }
    }
    return plugin.get();
}

// FXBegProcess of each of `slots` reserved slots.
bool timeBegin(std::istringstream& in, std::map<std::string, std::unique_ptr<fxrack::Plugin>>& loaded,
               double* nsPerSlot, std::string* why)
{
    std::string library;
    int slots = 0;
    in >> library >> slots;
    if (slots < 1 || slots > 44) {
        *why = "expected: begin LIBRARY.dll SLOTS (1 to 44)";
        return false;
    }
    const fxrack::Plugin* plugin = pluginOf(library, loaded, why);
    if (!plugin)
        return false;
    const fxrack::PluginExports* fx = &plugin->fx;
    FXHostInfo info = fxrack::defaultHostInfo(sampleRate);
    fx->FXInit(&info);
    for (int s = 0; s < slots; ++s)
        fx->FXGetNextParams();
    info.bytesPerSample = 2;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int s = 0; s < slots; ++s)
        fx->FXBegProcess(s);
    QueryPerformanceCounter(&end);
    for (int s = 0; s < slots; ++s)
        fx->FXEndProcess(s);
    fx->FXShutDown();
    *nsPerSlot = 1e9 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart) /
                 slots;
    return true;
}

// One request; false with a reason.
bool answer(const std::string& request, std::map<std::string, std::unique_ptr<fxrack::Plugin>>& loaded,
            double* ns, std::string* why)
{
    std::istringstream in(request);
    std::string verb, library;
    in >> verb;
    if (verb == "begin")
        return timeBegin(in, loaded, ns, why);
    int bits = 0, buffers = 0, frames = 0;
    in >> library >> bits >> buffers >> frames;
    if (verb != "time" || (bits != 16 && bits != 32) || buffers < 1 || frames < 1 || frames > 65536) {
        *why = "expected: time LIBRARY.dll 16|32 BUFFERS FRAMES [NAME=VALUE ...] or begin LIBRARY.dll SLOTS";
        return false;
    }
    std::vector<std::string> sets;
    for (std::string set; in >> set;)
        sets.push_back(set);
    const fxrack::Plugin* plugin = pluginOf(library, loaded, why);
    if (!plugin)
        return false;
    const fxrack::PluginExports& fx = plugin->fx;
    const auto direct = reinterpret_cast<ProcessBuffer>(GetProcAddress(plugin->module, "FXProcessBuffer"));
    FXHostInfo info = fxrack::defaultHostInfo(sampleRate);
    fx.FXInit(&info);
    std::vector<uint8_t> block(fxrack::blockBufferSize);
    fx.FXGetNextParams();
    fx.FXSendParams(block.data());
    if (!applySets(sets, library, block, 0, why)) {
        fx.FXShutDown();
        return false;
    }
    fx.FXResetParams(-1);
    fx.FXReceiveParams(block.data(), 0);
    info.bytesPerSample = bits / 8;
    fx.FXBegProcess(0);
    const uint32_t count = static_cast<uint32_t>(frames);
    *ns = bits == 16 ? timeBuffers(direct, info, buffers, count, material<int16_t>(tapeFrames, 32767.0))
                     : timeBuffers(direct, info, buffers, count, material<int32_t>(tapeFrames, 8388607.0));
    fx.FXEndProcess(0);
    fx.FXShutDown();
    if (*ns < 0) {
        *why = "the processing took no longer than refilling the buffers: too few buffers to time";
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    std::map<std::string, std::unique_ptr<fxrack::Plugin>> loaded;
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string request(line);
        while (!request.empty() && (request.back() == '\n' || request.back() == '\r'))
            request.pop_back();
        if (request.empty())
            continue;
        double ns = 0;
        std::string why;
        if (answer(request, loaded, &ns, &why))
            std::printf("ns %.3f\n", ns);
        else
            std::printf("error %s\n", why.c_str());
        std::fflush(stdout);
    }
    return 0;
}
