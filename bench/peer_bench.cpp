// The plug-ins under Wine against native effects of the same kind by other
// makers (Debian's tap-plugins and swh-plugins, through their LADSPA
// interface, for timing only), in one interleaved run: for each comparison
// the plug-in and its peer are timed in turn, several rounds, and the
// medians compared, so that a busy machine slows both alike.
//
//   peer_bench WINE DLL_TIMER.exe PLUGIN_DIR [LADSPA_DIR]
//
// The plug-ins are timed by dll_timer.exe, run under Wine and asked over a
// pipe, their FXProcessBuffer called directly as a host calls it (not
// through fxrack's call guard); the peers here, through their run function,
// with two instances for a mono peer. The whole table
// runs three times: with the plug-ins' kernels as the machine allows (AVX2
// where it has it), then with timers whose plug-ins are held to SSE2 and to
// the exact kernels. After the first, what a call costs each library beside
// its frames.
#include <dlfcn.h>
#include <ladspa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned long sampleRate = 44100;
constexpr int rounds = 9;
constexpr int buffersPerTiming = 100;
// As long as dll_timer's tape, whose noise the peers get (a processor given
// the same buffer again and again learns its branches).
constexpr unsigned long tapeFrames = 1ul << 18;

struct Control {
    // Index among all the descriptor's ports, audio ones included, and below its PortCount,
    // because load uses it unchecked as an index into controls.
    unsigned long port;
    float value;
};

struct Peer {
    const char* file;   // in the LADSPA folder
    const char* label;
    std::vector<Control> controls;  // the others at their defaults
};

struct Comparison {
    const char* name;
    const char* library;
    int bits;
    const char* sets;  // NAME=VALUE ... in fxrack's names
    Peer peer;
};

// Every comparison runs with long buffers, as a render takes them, and with
// the short ones of live playing.
constexpr unsigned long bufferSizes[] = {4096, 64};

const Peer ringmodPeer{"ringmod_1188.so", "ringmod_1i1o1l", {{0, 0.25f}, {1, 500}, {2, 1}}};
const Peer tremoloPeer{"tap_tremolo.so", "tap_tremolo", {{0, 10}, {1, 50}}};
const Peer autopanPeer{"tap_autopan.so", "tap_autopan", {{0, 10}, {1, 50}}};
const Peer echoPeer{"tap_echo.so", "tap_stereo_echo", {{0, 500}, {1, 25}, {2, 500}, {3, 25}, {4, -6}, {5, -6}}};
const Peer tubePeer{"tap_tubewarmth.so", "tap_tubewarmth", {}};
const Peer tubeDrivenPeer{"tap_tubewarmth.so", "tap_tubewarmth", {{0, 10}}};

const Comparison comparisons[] = {
    {"PELKO defaults", "PELKO", 16, "", ringmodPeer},
    {"PELKO with the LFO", "PELKO", 16, "lfoDepth=30", ringmodPeer},
    {"PELKO with the LFO, 32-bit", "PELKO", 32, "lfoDepth=30", ringmodPeer},
    {"LUMBARON defaults", "LUMBARON", 16, "", tremoloPeer},
    {"LUMBARON triangle", "LUMBARON", 16, "modFunction=triangle", tremoloPeer},
    {"LUMBARON square", "LUMBARON", 16, "modFunction=square", tremoloPeer},
    {"LUMBARON square, 32-bit", "LUMBARON", 32, "modFunction=square", tremoloPeer},
    {"LUMBARON autopan", "LUMBARON", 16, "modMode=autopan", autopanPeer},
    {"TALVEN defaults", "TALVEN", 16, "", echoPeer},
    {"TALVEN filter and gate", "TALVEN", 16, "eqType=lowpass eqFreq=3000 gateThreshold=-40", echoPeer},
    {"TALVEN filter and gate, 32-bit", "TALVEN", 32, "eqType=lowpass eqFreq=3000 gateThreshold=-40", echoPeer},
    {"VIREL defaults", "VIREL", 16, "", tubePeer},
    {"VIREL driven hard", "VIREL", 16, "satThreshold=-40 satDrive=100", tubeDrivenPeer},
    {"VIREL driven hard, 32-bit", "VIREL", 32, "satThreshold=-40 satDrive=100", tubeDrivenPeer},
    {"VIREL -30 dB, drive 100, 32-bit", "VIREL", 32, "satThreshold=-30 satDrive=100", tubeDrivenPeer},
};

// One loaded peer, ready to run on stereo buffers.
struct PeerInstance {
    void* library = nullptr;
    const LADSPA_Descriptor* descriptor = nullptr;
    std::vector<LADSPA_Handle> handles;       // two for a mono peer
    std::vector<float> controls;               // per port
    std::vector<std::vector<float>> in, out;  // per channel
    std::vector<std::vector<float>> tape;     // the noise the buffers are cut from, per channel
    bool stereo = false;
    unsigned long bufferFrames = 0;

    bool load(const std::string& dir, const Peer& peer, unsigned long frames, std::string* why)
    {
        bufferFrames = frames;
        const std::string path = dir + "/" + peer.file;
        library = dlopen(path.c_str(), RTLD_NOW);
        if (!library) {
            *why = path + ": " + dlerror() + " (./fx setup installs tap-plugins and swh-plugins)";
            return false;
        }
        auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
        for (unsigned long i = 0; entry && (descriptor = entry(i)); ++i)
            if (std::strcmp(descriptor->Label, peer.label) == 0)
                break;
        if (!descriptor) {
            *why = path + ": no plug-in labelled " + peer.label;
            return false;
        }
        int audioInputs = 0;
        for (unsigned long p = 0; p < descriptor->PortCount; ++p)
            if (LADSPA_IS_PORT_AUDIO(descriptor->PortDescriptors[p]) && LADSPA_IS_PORT_INPUT(descriptor->PortDescriptors[p]))
                ++audioInputs;
        stereo = audioInputs == 2;
        controls.assign(descriptor->PortCount, 0.0f);
        for (unsigned long p = 0; p < descriptor->PortCount; ++p)
            controls[p] = defaultOf(p);
        for (const Control& c : peer.controls)
            controls[c.port] = c.value;
        in.assign(2, std::vector<float>(bufferFrames));
        out.assign(2, std::vector<float>(bufferFrames));
        tape.assign(2, std::vector<float>(tapeFrames));
        uint32_t state = 2463534242u;
        for (unsigned long i = 0; i < tapeFrames; ++i)
            for (int c = 0; c < 2; ++c) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                tape[c][i] = static_cast<float>((static_cast<int32_t>(state) / 2147483648.0) * 0.5);
            }
        for (int instance = 0; instance < (stereo ? 1 : 2); ++instance) {
            LADSPA_Handle h = descriptor->instantiate(descriptor, sampleRate);
            if (!h) {
                *why = path + ": the peer did not instantiate";
                return false;
            }
            int audioIn = 0, audioOut = 0;
            for (unsigned long p = 0; p < descriptor->PortCount; ++p) {
                const LADSPA_PortDescriptor d = descriptor->PortDescriptors[p];
                if (LADSPA_IS_PORT_CONTROL(d))
                    descriptor->connect_port(h, p, &controls[p]);
                else if (LADSPA_IS_PORT_INPUT(d))
                    descriptor->connect_port(h, p, in[stereo ? audioIn++ : instance].data());
                else
                    descriptor->connect_port(h, p, out[stereo ? audioOut++ : instance].data());
            }
            if (descriptor->activate)
                descriptor->activate(h);
            handles.push_back(h);
        }
        return true;
    }

    // The port's default as LADSPA range hints give it (output controls 0).
    float defaultOf(unsigned long p) const
    {
        const LADSPA_PortRangeHint& h = descriptor->PortRangeHints[p];
        const LADSPA_PortRangeHintDescriptor d = h.HintDescriptor;
        const float lo = h.LowerBound, hi = h.UpperBound;
        switch (d & LADSPA_HINT_DEFAULT_MASK) {
        case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
        // The steps between the bounds are linear: for a range of 0 to 20, low gives 5, middle 10
        // and high 15.
        case LADSPA_HINT_DEFAULT_LOW: return 0.75f * lo + 0.25f * hi;
        case LADSPA_HINT_DEFAULT_MIDDLE: return 0.5f * (lo + hi);
        case LADSPA_HINT_DEFAULT_HIGH: return 0.25f * lo + 0.75f * hi;
        case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
        case LADSPA_HINT_DEFAULT_0: return 0;
        case LADSPA_HINT_DEFAULT_1: return 1;
        case LADSPA_HINT_DEFAULT_100: return 100;
        case LADSPA_HINT_DEFAULT_440: return 440;
        // Also reached by ports with no default hint, audio ports among them, whose entry in
        // controls is never connected.
        default: return 0;
        }
    }

    // Nanoseconds per stereo frame over `buffers` buffers, each refilled
    // from the next piece of the plug-ins' tape of noise (as dll_timer
    // refills theirs), timed as one run with the refills timed alone and
    // taken off: a clock read per buffer would weigh on short buffers.
    // Negative when running took no longer than refilling.
    double time(int buffers)
    {
        const unsigned long pieces = tapeFrames / bufferFrames;
        const auto spentOn = [&](int count, bool running) {
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < count; ++b) {
                const unsigned long first = (static_cast<unsigned long>(b) % pieces) * bufferFrames;
                for (int c = 0; c < 2; ++c)
                    std::copy(tape[c].begin() + first, tape[c].begin() + first + bufferFrames, in[c].begin());
                asm volatile("" ::: "memory");  // every refill happens, running or not
                if (running)
                    for (LADSPA_Handle h : handles)
                        descriptor->run(h, bufferFrames);
            }
            return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        };
        spentOn(1, true);  // to warm up
        const double ran = spentOn(buffers, true);
        // The refills' fastest of three: a busy machine only ever adds time.
        const double refills = std::min({spentOn(buffers, false), spentOn(buffers, false), spentOn(buffers, false)});
        return (ran - refills) / buffers / bufferFrames;
    }

    ~PeerInstance()
    {
        // The instances go before dlclose, because their cleanup code is in the library. The
        // buffers they are connected to are members and outlast this body.
        for (LADSPA_Handle h : handles) {
            if (descriptor->deactivate)
                descriptor->deactivate(h);
            descriptor->cleanup(h);
        }
        if (library)
            dlclose(library);
    }
};

// dll_timer.exe under Wine, asked one request a line.
struct DllTimer {
    pid_t pid = -1;
    FILE* requests = nullptr;
    FILE* answers = nullptr;

    // `kernels` (may be null) is what the plug-ins' kernel variable is set to.
    bool start(const char* wine, const char* program, const char* kernels)
    {
        // In each pair, element 0 is the reading end and element 1 the writing end.
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // If the child kept this writing end, its standard input would never reach end of
            // file, and the destructor would wait for it forever.
            close(toChild[1]);
            close(fromChild[0]);
            // Set after the fork, so only the child sees it; null leaves whatever value was
            // inherited.
            if (kernels)
                setenv("FXSUITE_KERNELS", kernels, 1);
            execlp(wine, wine, program, static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit leaves without flushing the stdio buffers
            // copied from the parent, which could print their contents twice.
            _exit(127);
        }
        close(toChild[0]);
        // With the parent's copy closed, fgets in time sees end of file once the child is gone.
        close(fromChild[1]);
        requests = fdopen(toChild[1], "w");
        answers = fdopen(fromChild[0], "r");
        // True means that the fork worked and both streams opened, not that the program could be
        // executed.
        return pid > 0 && requests && answers;
    }

    // ns per frame, or a negative value with the reason in `why`.
    double time(const std::string& request, std::string* why)
    {
        std::fprintf(requests, "%s\n", request.c_str());
        // A stream on a pipe is fully buffered: without the flush the request would stay here
        // while both sides waited for each other.
        std::fflush(requests);
        char line[1024];
        // Lines that are neither an ns nor an error answer are skipped, so other output on the
        // child's standard output does no harm.
        while (std::fgets(line, sizeof line, answers)) {
            double ns = 0;
            if (std::sscanf(line, "ns %lf", &ns) == 1) {
                if (ns >= 0)
                    return ns;
                *why = std::string("the timer answered a negative time: ") + line;
                return -1;
            }
            if (std::strncmp(line, "error ", 6) == 0) {
                *why = line + 6;
                // fgets keeps the line ending, and a Windows program may send a carriage return as
                // well.
                while (!why->empty() && (why->back() == '\n' || why->back() == '\r'))
                    why->pop_back();
                return -1;
            }
        }
        *why = "the timer under Wine ended without an answer";
        return -1;
    }

    ~DllTimer()
    {
        if (requests)
            std::fclose(requests);  // end of input ends the timer
        if (answers)
            std::fclose(answers);
        // Reaps the child, and so makes sure that one timer has ended before the next is started.
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

// Takes a copy, so the caller's order is kept. The list must not be empty; an even count would
// give the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wine by default maps drive Z: to the Unix root, so the path must be absolute. It must also be
// free of spaces, since the timer splits its request at them.
std::string windowsPath(const std::string& unixPath) { return "Z:" + unixPath; }

// One comparison at one buffer size through `timer`; false with the reason
// printed.
bool runComparison(DllTimer& timer, const Comparison& c, unsigned long bufferFrames, const std::string& pluginDir,
                   const std::string& ladspaDir)
{
    PeerInstance peer;
    std::string why;
    if (!peer.load(ladspaDir, c.peer, bufferFrames, &why)) {
        std::fprintf(stderr, "peer_bench: %s\n", why.c_str());
        return false;
    }
    const int buffers = static_cast<int>(buffersPerTiming * 4096 / bufferFrames);
    const std::string request = "time " + windowsPath(pluginDir + "/" + c.library + ".dll") + " " +
                                std::to_string(c.bits) + " " + std::to_string(buffers) + " " +
                                std::to_string(bufferFrames) + " " + c.sets;
    std::string name = c.name;
    if (bufferFrames != bufferSizes[0])
        name += ", " + std::to_string(bufferFrames) + "-frame buffers";
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        const double ns = timer.time(request, &why);
        if (ns < 0) {
            std::fprintf(stderr, "peer_bench: %s: %s\n", name.c_str(), why.c_str());
            return false;
        }
        const double peerNs = peer.time(buffers);
        if (peerNs <= 0) {
            std::fprintf(stderr, "peer_bench: %s: the peer ran no longer than its refills\n", name.c_str());
            return false;
        }
        ours.push_back(ns);
        theirs.push_back(peerNs);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("%-48s %9.1f %-16s %9.1f %7.2f\n", name.c_str(), a, c.peer.label, b, a / b);
    std::fflush(stdout);
    return true;
}

// Every comparison at every buffer size through `timer`.
bool runTable(DllTimer& timer, const std::string& pluginDir, const std::string& ladspaDir)
{
    std::printf("%-48s %9s %-16s %9s %7s\n", "plug-in, setting", "ns/frame", "peer", "ns/frame", "ratio");
    for (const Comparison& c : comparisons)
        for (unsigned long frames : bufferSizes)
            if (!runComparison(timer, c, frames, pluginDir, ladspaDir))
                return false;
    return true;
}

// What a call costs besides its frames, in nanoseconds a call: each
// library at its defaults on 1-frame buffers, bypassed and not, and on
// 64-frame ones (most of whose cost is then the frames').
bool runCallTable(DllTimer& timer, const std::string& pluginDir)
{
    struct Kind {
        const char* heading;
        int buffers;
        uint32_t frames;
        const char* sets;
    };
    constexpr Kind kinds[] = {{"1 frame", 200000, 1, ""}, {"bypassed", 200000, 1, "bypass=on"}, {"64 frames", 20000, 64, ""}};
    std::printf("%-30s %12s %12s %12s\n", "FXProcessBuffer, ns a call", kinds[0].heading, kinds[1].heading,
                kinds[2].heading);
    for (const char* library : {"PELKO", "LUMBARON", "TALVEN", "VIREL"}) {
        std::printf("%-30s", library);
        for (const Kind& kind : kinds) {
            const std::string request = "time " + windowsPath(pluginDir + "/" + library + ".dll") + " 16 " +
                                        std::to_string(kind.buffers) + " " + std::to_string(kind.frames) + " " +
                                        kind.sets;
            std::vector<double> calls;
            for (int r = 0; r < rounds; ++r) {
                std::string why;
                const double ns = timer.time(request, &why);
                if (ns < 0) {
                    std::fprintf(stderr, "peer_bench: %s, %s: %s\n", library, kind.heading, why.c_str());
                    return false;
                }
                calls.push_back(ns * kind.frames);
            }
            std::printf(" %12.1f", median(calls));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: peer_bench WINE DLL_TIMER.exe PLUGIN_DIR [LADSPA_DIR]\n");
        return 2;
    }
    const std::string pluginDir = argv[3];
    const std::string ladspaDir = argc == 5 ? argv[4] : "/usr/lib/ladspa";
    {
        DllTimer timer;
        if (!timer.start(argv[1], argv[2], nullptr)) {
            std::fprintf(stderr, "peer_bench: cannot start %s %s\n", argv[1], argv[2]);
            return 1;
        }
        std::printf("DLL times: FXProcessBuffer called directly, as a host calls it (no fxrack call guard)\n");
        std::printf("== the plug-ins' kernels as this machine allows (AVX2 where it has it)\n");
        if (!runTable(timer, pluginDir, ladspaDir))
            return 1;
        // What FXBegProcess costs a host that starts playback with 44 delays.
        std::vector<double> begins;
        for (int r = 0; r < rounds; ++r) {
            std::string why;
            const double ns = timer.time("begin " + windowsPath(pluginDir + "/TALVEN.dll") + " 44", &why);
            if (ns < 0) {
                std::fprintf(stderr, "peer_bench: FXBegProcess: %s\n", why.c_str());
                return 1;
            }
            begins.push_back(ns);
        }
        std::printf("TALVEN FXBegProcess of 44 slots, lines untouched: %.3f ms\n", 44 * median(begins) / 1e6);
        if (!runCallTable(timer, pluginDir))
            return 1;
    }
    // Held to SSE2, then to the exact kernels: the speed the plug-ins had
    // before their fast paths, whose samples every path writes.
    const struct {
        const char* kernels;
        const char* heading;
    } held[] = {{"sse2", "== the plug-ins held to SSE2 (AVX2 turned off)"},
                {"exact", "== the plug-ins held to their exact kernels (no fast path)"}};
    for (const auto& h : held) {
        DllTimer timer;
        if (!timer.start(argv[1], argv[2], h.kernels)) {
            std::fprintf(stderr, "peer_bench: cannot start %s %s\n", argv[1], argv[2]);
            return 1;
        }
        std::printf("%s\n", h.heading);
        if (!runTable(timer, pluginDir, ladspaDir))
            return 1;
    }
    return 0;
}
