/*
 * Runs the Win32 test programs and gives them two ways to get a plug-in's sound: calling the
 * library in this process, or starting fxrack as a child process and reading its files back. The
 * entry point stores the two paths from the command line before any test runs, and the helpers
 * read them on each call. Tests usually make a signal, send it through fxrack, put the reread
 * input through the same library here and compare the samples. The in-process path hangs on one
 * host record that both sides write: buffer details go in, the reserved slot comes out.
 */
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "winetest.h"

std::string pluginDir;
std::string fxrackPath;

// Nothing is checked here: without --plugins= the folder is empty and the result is "/NAME.dll".
std::string pluginPath(const std::string& library) { return pluginDir + "/" + library + ".dll"; }

bool pluginBuilt(const std::string& library)
{
    // Attributes that cannot be read count as not built, which lets a test skip a library instead
    // of failing.
    return GetFileAttributesA(pluginPath(library).c_str()) != INVALID_FILE_ATTRIBUTES;
}

ScratchDir::ScratchDir()
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter separates
    // folders within one program. GetTempPathA ends its result with a backslash, so none is added.
    path = std::string(base) + "fxtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    CreateDirectoryA(path.c_str(), nullptr);
}

namespace {
// Names in any script, files a test made read-only, and folders within.
void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = folder + L"\\" + found.cFileName;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(name.c_str());
            } else if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) {
                // The two dot entries are left out above: "." would recurse into the same folder
                // without end, and ".." would start emptying the parent.
                removeTree(name);
            }
        } while (FindNextFileW(h, &found));
        // The search handle is closed before the folder is removed, since an open one can keep the
        // folder in use. RemoveDirectoryW also needs it empty, hence contents first.
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

ScratchDir::~ScratchDir() { removeTree(fxrack::widePath(path)); }

// Returns -1 when the pipe or the process cannot be made, leaving the output string as it was.
// Arguments are quoted but not escaped, so none may contain a double quote or end in a backslash.
int runFxrack(const std::vector<std::string>& args, std::string* output, size_t* peakWorkingSet)
{
    std::string commandLine = "\"" + fxrackPath + "\"";
    for (const std::string& a : args)
        commandLine += " \"" + a + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    // Both ends were created inheritable; the child needs only the writing one.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // STARTF_USESTDHANDLES replaces all three streams, so the input has to be passed on too.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Arguments are UTF-8: fxrack reads its wide command line.
    std::wstring line = fxrack::widePath(commandLine);
    // CreateProcessW may write into the command line, so it gets a modifiable buffer. Handle
    // inheritance must be on for the child to receive the pipe.
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    // Read until fxrack has exited, not until the pipe closes: a Wine service
    // that fxrack's first window starts inherits the pipe and keeps it open.
    output->clear();
    char chunk[4096];
    if (peakWorkingSet)
        *peakWorkingSet = 0;
    for (bool exited = false; !exited;) {
        // The exit is noted before the pipe is emptied, so the last pass still collects what was
        // printed just before the end. The 10 ms wait also paces the polling.
        exited = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
        // Asked while it runs: an ended process has no counters under Wine.
        PROCESS_MEMORY_COUNTERS counters{};
        if (peakWorkingSet && !exited && GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
            *peakWorkingSet = std::max(*peakWorkingSet, size_t(counters.PeakWorkingSetSize));
        DWORD available = 0, got = 0;
        // ReadFile would block on an empty pipe, so it is called only for bytes already there:
        // 5000 waiting bytes are read as 4096, then 904. Emptying the pipe while fxrack runs also
        // keeps it from stalling on a full one.
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(readEnd, chunk, available < sizeof chunk ? available : sizeof chunk, &got, nullptr) &&
               got > 0)
            output->append(chunk, got);
    }
    CloseHandle(readEnd);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

LoadedPlugin::LoadedPlugin(const std::string& library, uint32_t rate) : info(fxrack::defaultHostInfo(rate))
{
    std::string why;
    if (!plugin.load(pluginPath(library), &why)) {
        ADD_FAILURE() << why;
        return;
    }
    // The library gets the address of the info member, which process() updates before each buffer
    // and reserve() reads, so this object must stay where it is while loaded.
    name = plugin.fx.FXInit(&info);
}

LoadedPlugin::~LoadedPlugin()
{
    // The name is null when loading failed or FXInit returned null; there is then nothing to shut
    // down.
    if (name)
        plugin.fx.FXShutDown();
}

int LoadedPlugin::reserve()
{
    plugin.fx.FXGetNextParams();
    return info.slot;
}

void receiveSlot0Record(LoadedPlugin& p, const void* record, size_t size)
{
    // The library's own block serves as the template, so everything around the record is valid.
    // The second reset makes sure the settings come from the received block and not from the slot
    // reserved to write it.
    std::vector<uint8_t> block(fxrack::blockBufferSize);
    p.fx().FXResetParams(-1);
    p.reserve();
    p.fx().FXSendParams(block.data());
    std::memcpy(&block[208], record, size);
    p.fx().FXResetParams(-1);
    p.fx().FXReceiveParams(block.data(), 0);
}

::testing::AssertionResult renderWithFxrack(const ScratchDir& dir, const std::string& library,
                                            const fxrack::WavAudio& input, const std::vector<std::string>& options,
                                            fxrack::WavAudio* reread, fxrack::WavAudio* rendered)
{
    std::string why, output;
    // The input is read back so that a comparison starts from the file fxrack sees, not from the
    // vectors in memory.
    if (!fxrack::writeWav(dir.file("in.wav"), input, &why) || !fxrack::readWav(dir.file("in.wav"), reread, &why))
        return ::testing::AssertionFailure() << why;
    std::vector<std::string> args{"render", pluginPath(library), dir.file("in.wav"), dir.file("out.wav")};
    args.insert(args.end(), options.begin(), options.end());
    const int code = runFxrack(args, &output);
    if (code != 0)
        return ::testing::AssertionFailure() << "fxrack exited with " << code << ": " << output;
    if (!fxrack::readWav(dir.file("out.wav"), rendered, &why))
        return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
}

namespace {
template <class Sample>
void processInBuffers(LoadedPlugin& p, std::vector<Sample>& samples, uint32_t channels, uint32_t bufferFrames,
                      uint32_t start)
{
    // The last buffer may be short: 20000 frames in buffers of 4096 make four full ones and one of
    // 3616. The buffer length must not be 0, or the loop would not advance.
    const uint32_t frames = static_cast<uint32_t>(samples.size() / channels);
    for (uint32_t done = 0; done < frames; done += bufferFrames) {
        const uint32_t count = std::min(bufferFrames, frames - done);
        // A piece gets its own vector because process() takes the buffer's byte count from the
        // vector's size.
        std::vector<Sample> piece(samples.begin() + size_t(done) * channels,
                                  samples.begin() + size_t(done + count) * channels);
        p.process(0, piece, start + done, channels);
        std::copy(piece.begin(), piece.end(), samples.begin() + size_t(done) * channels);
    }
}
}  // namespace

fxrack::WavAudio renderInProcess(LoadedPlugin& p, const fxrack::WavAudio& input, uint32_t totalFrames,
                                 uint32_t bufferFrames, uint32_t start)
{
    fxrack::WavAudio out = input;
    out.frames = totalFrames;
    // Set before FXBegProcess, as process() fills these fields only when the first buffer arrives.
    p.info.channels = input.channels;
    p.info.bytesPerSample = input.hostBytesPerSample();
    p.fx().FXBegProcess(0);
    if (input.bitsPerSample == 16) {
        // Frames beyond the input are added as zeros and processed too, so an effect's tail is
        // kept.
        out.samples16.resize(size_t(totalFrames) * input.channels);
        processInBuffers(p, out.samples16, input.channels, bufferFrames, start);
    } else {
        out.samples32.resize(size_t(totalFrames) * input.channels);
        processInBuffers(p, out.samples32, input.channels, bufferFrames, start);
        for (int32_t& v : out.samples32)  // a wide file holds 24-bit audio
            v = std::clamp(v, -8388608, 8388607);
    }
    p.fx().FXEndProcess(0);
    return out;
}

fxrack::WavAudio testWav(uint16_t bits, bool isFloat, uint16_t channels, uint32_t frames, uint32_t rate)
{
    fxrack::WavAudio audio;
    audio.channels = channels;
    audio.sampleRate = rate;
    audio.bitsPerSample = bits;
    audio.isFloat = isFloat;
    audio.frames = frames;
    // Format tags of the WAV standard: 1 is integer PCM, 3 is IEEE float. The samples made below
    // are integers either way.
    const uint16_t tag = isFloat ? 3 : 1;
    const uint16_t blockAlign = channels * bits / 8;
    const uint32_t byteRate = rate * blockAlign;
    // The 16 bytes of a plain fmt chunk. Stereo, 16 bits at 48000 Hz gives a block of 4 bytes and
    // 192000 bytes a second.
    audio.format.resize(16);
    std::memcpy(&audio.format[0], &tag, 2);
    std::memcpy(&audio.format[2], &channels, 2);
    std::memcpy(&audio.format[4], &rate, 4);
    std::memcpy(&audio.format[8], &byteRate, 4);
    std::memcpy(&audio.format[12], &blockAlign, 2);
    std::memcpy(&audio.format[14], &bits, 2);
    const size_t count = size_t(frames) * channels;
    // A xorshift generator with a fixed seed, so each call makes the same signal; its state must
    // not start at 0, where it would stay.
    uint32_t noise = 2463534242u;
    for (size_t i = 0; i < count; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The signed shift keeps the top bits: 16-bit files span -32768 to 32767, wider ones the
        // 24-bit range, -8388608 to 8388607.
        const int32_t v = static_cast<int32_t>(noise) >> (bits == 16 ? 16 : 8);
        if (bits == 16)
            audio.samples16.push_back(static_cast<int16_t>(v));
        else
            audio.samples32.push_back(v);
    }
    return audio;
}

int main(int argc, char** argv)
{
    // The test programs open and close windows by the thousand, each close
    // a 2 s wait under Wine with no window manager; fxrack's own windows stay
    // as users have them.
    char self[MAX_PATH];
    // A length equal to the buffer size means the path was cut off, so the name is then not used.
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    const char* name = std::strrchr(self, '\\');
    if (length > 0 && length < sizeof self)
        fxrack::leaveWindowsUnmanagedUnderWine(name ? name + 1 : self);
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out; arguments that match neither prefix are
    // ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--plugins=", 10) == 0)
            pluginDir = argv[i] + 10;
        else if (std::strncmp(argv[i], "--fxrack=", 9) == 0)
            fxrackPath = argv[i] + 9;
    }
    return RUN_ALL_TESTS();
}
