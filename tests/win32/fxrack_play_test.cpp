// fxrack play in its own process, paced by the clock (--device none): what it
// lets be heard is what render writes, and edits made in its setup window from
// outside, as a user makes them, are heard from the buffer after the re-cue.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "winetest.h"

namespace {

// fxrack started in the background, its output going to a file.
struct FxrackRun {
    PROCESS_INFORMATION process{};
    std::string logPath;
    DWORD startedAt = 0;

    // `log` gets a number of its own: a Wine service started by an earlier
    // fxrack may still hold the previous one open.
    bool start(const std::vector<std::string>& args, const std::string& log)
    {
        static int runs = 0;
        logPath = log + "." + std::to_string(++runs);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return false;
        std::string commandLine = "\"" + fxrackPath + "\"";
        for (const std::string& a : args)
            commandLine += " \"" + a + "\"";
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back(0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        startup.hStdInput = nullptr;
        startedAt = GetTickCount();
        const BOOL started =
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        CloseHandle(out);
        return started != 0;
    }
    // The exit code, or -1 when it was still running after `milliseconds`.
    int wait(DWORD milliseconds, std::string* output)
    {
        int code = -1;
        if (WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            code = static_cast<int>(exitCode);
        } else {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        std::ifstream in(logPath, std::ios::binary);
        output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return code;
    }
    ~FxrackRun()
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
};

template <class Found>
bool waitFor(Found found, int milliseconds = 15000)
{
    for (int waited = 0; waited < milliseconds && !found(); waited += 20)
        Sleep(20);
    return found();
}

// A number that follows `label` in fxrack's output, or -1.
double numberAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + label.size());
}

// Lines that are fxrack's own: the sound system of the platform may print
// its own diagnostics on the same stream.
int fxrackLines(const std::string& output)
{
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind("ALSA lib ", 0) != 0;
    return count;
}

bool sameAudio(const fxrack::WavAudio& a, const fxrack::WavAudio& b)
{
    return a.frames == b.frames && a.format == b.format && a.samples16 == b.samples16 && a.samples32 == b.samples32;
}

struct FxrackPlay : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.wav");
    std::string heard = dir.file("heard.wav");
    void writeInput(const fxrack::WavAudio& audio)
    {
        std::string why;
        ASSERT_TRUE(fxrack::writeWav(in, audio, &why)) << why;
    }
    fxrack::WavAudio read(const std::string& path)
    {
        fxrack::WavAudio audio;
        std::string why;
        EXPECT_TRUE(fxrack::readWav(path, &audio, &why)) << why;
        return audio;
    }
};

TEST_F(FxrackPlay, PlaysInRealTimeAndIsHeardAsRenderWritesIt)
{
    const struct {
        const char* library;
        uint16_t bits;
        uint32_t rate;
        double seconds;
        const char* buffer;
        std::vector<std::string> options;
        double slowest = 0;  // the longest it may take, in seconds per second of audio (or 1.5 plus a second)
        uint16_t channels = 2;
    } cases[] = {
        {"PELKO", 16, 44100, 2.5, "4096", {"--no-window", "--set", "ringDepth=60", "--set", "lfoDepth=30"}},
        // Mono played as stereo, and heard as render writes it.
        {"LUMBARON", 24, 44100, 0.5, "1024", {"--no-window", "--stereo", "--preset", "ping-pong"}, 0, 1},
        // The delay has memory: heard as rendered only when every buffer is
        // processed once, in order, after FXBegProcess knew the sample width.
        {"TALVEN", 24, 96000, 2.0, "1000", {"--set", "delayTime=120", "--set", "feedback=70"}},
        // A chain, each library's window open: heard as the chain renders.
        {"LUMBARON", 16, 44100, 1.0, "2048",
         {"--preset", "chop", "+", pluginPath("TALVEN"), "--preset", "slapback", "+", pluginPath("TALVEN"), "--set",
          "delayTime=300"}},
        // Tiny buffers, which the plug-in keeps up with easily: in real time too.
        {"PELKO", 16, 192000, 2.0, "4", {"--no-window"}, 1.25},
        {"PELKO", 16, 44100, 2.0, "1", {"--no-window"}, 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        if (!pluginBuilt(c.library))
            continue;
        const fxrack::WavAudio input = testWav(c.bits, false, c.channels, uint32_t(c.seconds * c.rate), c.rate);
        std::vector<std::string> renderOptions = c.options;
        renderOptions.erase(std::remove(renderOptions.begin(), renderOptions.end(), "--no-window"),
                            renderOptions.end());
        renderOptions.insert(renderOptions.end(), {"--buffer", c.buffer});
        fxrack::WavAudio reread, rendered;
        ASSERT_TRUE(renderWithFxrack(dir, c.library, input, renderOptions, &reread, &rendered));

        std::vector<std::string> args{"play", pluginPath(c.library), in, "--out", heard, "--device", "none",
                                      "--buffer", c.buffer};
        args.insert(args.end(), c.options.begin(), c.options.end());
        FxrackRun run;
        ASSERT_TRUE(run.start(args, dir.file("play.log")));
        std::string output;
        ASSERT_EQ(run.wait(60000, &output), 0) << output;
        const double elapsed = (GetTickCount() - run.startedAt) / 1000.0;
        const double played = numberAfter(output, " s of audio) in ");
        EXPECT_NE(output.find("played " + std::to_string(input.frames)), std::string::npos) << output;
        // Paced by the clock: never faster than real time, and not much slower.
        EXPECT_GE(elapsed, c.seconds - 0.05) << output;
        EXPECT_GE(played, c.seconds - 0.05) << output;
        EXPECT_LE(played, c.slowest > 0 ? c.seconds * c.slowest : c.seconds * 1.5 + 1) << output;
        EXPECT_TRUE(sameAudio(read(heard), rendered)) << output;
        WIN32_FIND_DATAA found;
        HANDLE left = FindFirstFileA(dir.file("*.fxrack-tmp").c_str(), &found);
        EXPECT_EQ(left, INVALID_HANDLE_VALUE) << found.cFileName;
        if (left != INVALID_HANDLE_VALUE)
            FindClose(left);
    }
}

// Plug-ins without memory: every buffer heard equals one of the renders with
// the values the window went through. The test plug-in's speed is a gain;
// the ring modulator's carrier follows the host position.
TEST_F(FxrackPlay, EditsInTheWindowAreHeardFromTheBufferAfterTheReCue)
{
    constexpr uint32_t bufferFrames = 2048, rate = 44100;
    const fxrack::WavAudio input = testWav(16, false, 2, 6 * rate, rate);
    writeInput(input);
    // The test plug-in has no --set names: its speeds go to render as blocks.
    auto testfxSpeed = [&](int16_t speed) -> std::vector<std::string> {
        if (!pluginBuilt("test/TESTFX"))
            return {};
        LoadedPlugin p("test/TESTFX");
        receiveSlot0Record(p, &speed, sizeof speed);
        std::vector<uint8_t> block(fxrack::blockBufferSize);
        const uint32_t length = p.fx().FXSendParams(block.data());
        const std::string path = dir.file("speed" + std::to_string(speed) + ".blk");
        std::string why;
        EXPECT_TRUE(fxrack::writeFileReplacing(path, block.data(), length, &why)) << why;
        return {"--params", path};
    };
    const struct {
        const char* library;
        const char* title;
        int trackbarId, fieldId;
        const char* typed;
        std::vector<std::string> playOptions;
        std::vector<std::string> renders[3];  // before, after the trackbar step, after the typed value
        std::vector<std::string> before = {};  // a plug-in ahead of it in a chain, with its options
    } cases[] = {
        {"test/TESTFX", "Test32 - Track 1", 1020, 1021, "25", {}, {testfxSpeed(500), testfxSpeed(501), testfxSpeed(2500)}},
        {"PELKO", "Osma32 1.6 - Track 1", 1004, 1009, "880", {"--set", "ringFreq=440", "--set", "ringDepth=100"},
         {{"--set", "ringFreq=440", "--set", "ringDepth=100"},
          {"--set", "ringFreq=441", "--set", "ringDepth=100"},
          {"--set", "ringFreq=880", "--set", "ringDepth=100"}}},
        // The second plug-in of a chain, behind one that leaves the sound alone:
        // its window is there too, and its edits are heard the same way.
        {"test/TESTFX", "Test32 - Track 1", 1020, 1021, "25", {}, {testfxSpeed(500), testfxSpeed(501), testfxSpeed(2500)},
         {pluginPath("PELKO"), "--set", "ringDepth=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        if (!pluginBuilt(c.library))
            continue;
        std::vector<fxrack::WavAudio> renders(3);
        for (int r = 0; r < 3; ++r) {
            std::vector<std::string> options = c.renders[r];
            options.insert(options.end(), {"--buffer", std::to_string(bufferFrames)});
            fxrack::WavAudio reread;
            ASSERT_TRUE(renderWithFxrack(dir, c.library, input, options, &reread, &renders[r]));
        }
        const std::string blockFile = dir.file("edited.blk");
        std::vector<std::string> args{"play", pluginPath(c.library), in};
        if (!c.before.empty()) {
            args = {"play", c.before[0], in};
            args.insert(args.end(), c.before.begin() + 1, c.before.end());
            args.insert(args.end(), {"+", pluginPath(c.library)});
        }
        args.insert(args.end(), {"--out", heard, "--device", "none", "--buffer", std::to_string(bufferFrames),
                                 "--save-params", blockFile});
        args.insert(args.end(), c.playOptions.begin(), c.playOptions.end());
        FxrackRun run;
        ASSERT_TRUE(run.start(args, dir.file("play.log")));
        // The window is there once it shows, with its controls built.
        HWND setup = nullptr;
        ASSERT_TRUE(waitFor([&] {
            setup = FindWindowA("FX32MODULE", c.title);
            return setup && IsWindowVisible(setup);
        }));
        HWND host = FindWindowA("FXRACKPLAYHOST", nullptr);
        HWND field = GetDlgItem(setup, c.fieldId), trackbar = GetDlgItem(setup, c.trackbarId);
        ASSERT_TRUE(field && trackbar && host);
        const DWORD fxrackThread = GetWindowThreadProcessId(setup, nullptr);

        Sleep(700);
        SendMessageA(trackbar, WM_KEYDOWN, VK_RIGHT, 0);  // one step up, as the arrow key moves it
        Sleep(500);
        SendMessageA(setup, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));  // pause
        Sleep(1000);
        SendMessageA(setup, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));  // play on
        Sleep(500);
        // A value typed into the field, committed as the focus moves on.
        ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), fxrackThread, TRUE));
        SetFocus(field);
        SetWindowTextA(field, c.typed);
        SetFocus(trackbar);
        AttachThreadInput(GetCurrentThreadId(), fxrackThread, FALSE);
        // A message no plug-in sends is logged, not acted on.
        SendMessageA(host, WM_COMMAND, RegisterWindowMessageA("OrlSetMTFramePos"), 0);

        std::string output;
        ASSERT_EQ(run.wait(60000, &output), 0) << output;
        EXPECT_NE(output.find("2 re-cues"), std::string::npos) << output;
        EXPECT_NE(output.find("paused 1 time"), std::string::npos) << output;
        EXPECT_GE(numberAfter(output, "paused 1 time, "), 0.8) << output;
        EXPECT_NE(output.find("\"OrlSetMTFramePos\", which no host acts on"), std::string::npos) << output;
        EXPECT_NE(output.find("parameters edited in the setup window, saved to"), std::string::npos) << output;

        const fxrack::WavAudio played = read(heard);
        ASSERT_EQ(played.frames, input.frames) << "a pause leaves no gap in what is heard";
        std::vector<int> valuesOfBuffer;
        for (uint32_t first = 0; first < played.frames; first += bufferFrames) {
            const size_t from = size_t(first) * 2, to = size_t(std::min(first + bufferFrames, played.frames)) * 2;
            int which = -1;
            for (int r = 2; r >= 0 && which < 0; --r)
                if (std::equal(played.samples16.begin() + from, played.samples16.begin() + to,
                               renders[r].samples16.begin() + from))
                    which = r;
            valuesOfBuffer.push_back(which);
        }
        ASSERT_EQ(std::count(valuesOfBuffer.begin(), valuesOfBuffer.end(), -1), 0) << "a buffer mixes values";
        EXPECT_TRUE(std::is_sorted(valuesOfBuffer.begin(), valuesOfBuffer.end()));
        const auto firstWith = [&](int r) {
            return uint32_t(std::find(valuesOfBuffer.begin(), valuesOfBuffer.end(), r) - valuesOfBuffer.begin());
        };
        ASSERT_GT(firstWith(1), 0u);
        ASSERT_LT(firstWith(1), firstWith(2));
        ASSERT_LT(firstWith(2), valuesOfBuffer.size());
        // The re-cue points fxrack reports are where the sound changes.
        EXPECT_NE(output.find("the first at frame " + std::to_string(firstWith(1) * bufferFrames) + ","),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("the last at frame " + std::to_string(firstWith(2) * bufferFrames) + ";"),
                  std::string::npos)
            << output;

        // The saved block holds the last edit: rendered from it, the file
        // sounds as with the typed value.
        fxrack::WavAudio reread, fromBlock;
        ASSERT_TRUE(renderWithFxrack(dir, c.library, input, {"--params", blockFile, "--buffer", "2048"}, &reread,
                                     &fromBlock));
        EXPECT_TRUE(sameAudio(fromBlock, renders[2]));
    }
}

// --start in frames or seconds, and --tail: what is heard is the render's
// frames from the start on, the tail included.
TEST_F(FxrackPlay, StartsIntoTheFileAndRingsOutTheTail)
{
    if (!pluginBuilt("PELKO"))
        GTEST_SKIP() << "PELKO is not built";
    const fxrack::WavAudio input = testWav(16, false, 2, 22050, 44100);
    fxrack::WavAudio reread, rendered;
    ASSERT_TRUE(renderWithFxrack(dir, "PELKO", input, {"--set", "ringDepth=100", "--tail", "11025f"}, &reread,
                                 &rendered));
    for (const char* start : {"11025", "0.25s"}) {
        std::string output;
        ASSERT_EQ(runFxrack({"play", pluginPath("PELKO"), in, "--out", heard, "--device", "none", "--no-window",
                             "--set", "ringDepth=100", "--start", start, "--tail", "0.25"},
                            &output),
                  0)
            << output;
        const fxrack::WavAudio played = read(heard);
        ASSERT_EQ(played.frames, 22050u) << start << ": " << output;
        EXPECT_TRUE(std::equal(played.samples16.begin(), played.samples16.end(), rendered.samples16.begin() + 2 * 11025))
            << start;
    }
}

// --loop plays the file again from its start until it is stopped; what was
// heard up to the stop is kept.
TEST_F(FxrackPlay, LoopsUntilStopped)
{
    if (!pluginBuilt("PELKO"))
        GTEST_SKIP() << "PELKO is not built";
    const fxrack::WavAudio input = testWav(16, false, 2, 22050, 44100);
    fxrack::WavAudio reread, rendered;
    ASSERT_TRUE(renderWithFxrack(dir, "PELKO", input, {"--set", "ringDepth=100"}, &reread, &rendered));
    FxrackRun run;
    ASSERT_TRUE(run.start({"play", pluginPath("PELKO"), in, "--out", heard, "--device", "none", "--loop", "--set",
                           "ringDepth=100"},
                          dir.file("play.log")));
    HWND host = nullptr;
    ASSERT_TRUE(waitFor([&] { return (host = FindWindowA("FXRACKPLAYHOST", nullptr)) != nullptr; }));
    Sleep(1800);
    PostMessageA(host, WM_CLOSE, 0, 0);
    std::string output;
    ASSERT_EQ(run.wait(30000, &output), 0) << output;
    const fxrack::WavAudio played = read(heard);
    ASSERT_GT(played.frames, 2 * input.frames) << output;
    for (uint32_t first = 0; first < played.frames; first += input.frames) {
        const size_t count = size_t(std::min(input.frames, played.frames - first)) * 2;
        EXPECT_TRUE(std::equal(played.samples16.begin() + size_t(first) * 2,
                               played.samples16.begin() + size_t(first) * 2 + count, rendered.samples16.begin()))
            << "round from frame " << first;
    }
}

// --hold: the host stops at the end and the window stays, still taking
// edits, until the user closes it.
TEST_F(FxrackPlay, HoldsTheWindowAfterTheEndUntilItIsClosed)
{
    if (!pluginBuilt("test/TESTFX"))
        GTEST_SKIP() << "TESTFX is not built";
    writeInput(testWav(16, false, 2, 22050, 44100));
    const std::string blockFile = dir.file("held.blk");
    FxrackRun run;
    ASSERT_TRUE(run.start({"play", pluginPath("test/TESTFX"), in, "--device", "none", "--hold", "--save-params",
                           blockFile},
                          dir.file("play.log")));
    HWND setup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        setup = FindWindowA("FX32MODULE", "Test32 - Track 1");
        return setup && IsWindowVisible(setup);
    }));
    Sleep(2000);  // well past the end of half a second of audio
    EXPECT_EQ(WaitForSingleObject(run.process.hProcess, 0), WAIT_TIMEOUT) << "fxrack ended with the window open";
    EXPECT_TRUE(IsWindowVisible(setup));
    SendMessageA(GetDlgItem(setup, 1020), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(GetDlgItem(setup, 1007), BM_CLICK, 0, 0);  // Close
    std::string output;
    ASSERT_EQ(run.wait(15000, &output), 0) << output;
    EXPECT_NE(output.find("played 22050 frames"), std::string::npos) << output;
    EXPECT_NE(output.find("parameters edited in the setup window, saved to"), std::string::npos) << output;
    std::vector<uint8_t> block;
    std::string why;
    ASSERT_TRUE(fxrack::readFileBytes(blockFile, &block, &why)) << why;
    ASSERT_GE(block.size(), 210u);
    EXPECT_EQ(block[208] | block[209] << 8, 501);
}

// The saturation panel's meters follow playPosition while the host plays: a
// picture of the panel taken during play shows lit meter rows, and one taken
// after the end (the window held open) none.
TEST_F(FxrackPlay, SaturationMetersLightWhilePlayingAndGoDarkAfterTheEnd)
{
    if (!pluginBuilt("VIREL"))
        GTEST_SKIP() << "VIREL is not built";
    writeInput(testWav(16, false, 2, 88200, 44100));  // two seconds of full-scale noise
    FxrackRun run;
    ASSERT_TRUE(run.start({"play", pluginPath("VIREL"), in, "--device", "none", "--hold"}, dir.file("play.log")));
    HWND setup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        setup = FindWindowA("FX32MODULE", "Ostrik32 1.3 - Track 1");
        return setup && IsWindowVisible(setup);
    }));
    // The meter's two columns of forty rows, 12 x 5 pixels each, against the
    // same place of the unlit face.
    HMODULE library = LoadLibraryA(pluginPath("VIREL").c_str());
    ASSERT_TRUE(library);
    HBITMAP face = LoadBitmapA(library, "ModuleBit");
    const RECT meter{48, 50, 72, 250};
    auto litPixels = [&] {
        const int width = meter.right - meter.left, height = meter.bottom - meter.top;
        HDC screen = GetDC(nullptr);
        HDC seen = CreateCompatibleDC(screen), wanted = CreateCompatibleDC(screen);
        HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ formerSeen = SelectObject(seen, picture), formerWanted = SelectObject(wanted, face);
        POINT origin{meter.left, meter.top};
        ClientToScreen(setup, &origin);
        BitBlt(seen, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        int lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                lit += GetPixel(seen, x, y) != GetPixel(wanted, meter.left + x, meter.top + y);
        SelectObject(seen, formerSeen);
        SelectObject(wanted, formerWanted);
        DeleteObject(picture);
        DeleteDC(seen);
        DeleteDC(wanted);
        ReleaseDC(nullptr, screen);
        return lit;
    };
    Sleep(1000);
    const int litWhilePlaying = litPixels();
    auto logSays = [&](const char* text) {
        std::ifstream log(run.logPath, std::ios::binary);
        const std::string seen{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        return seen.find(text) != std::string::npos;
    };
    EXPECT_TRUE(waitFor([&] { return logSays("close the setup window to finish"); }));
    Sleep(300);
    const int litAfterTheEnd = litPixels();
    PostMessageA(FindWindowA("FXRACKPLAYHOST", nullptr), WM_CLOSE, 0, 0);
    std::string output;
    EXPECT_EQ(run.wait(15000, &output), 0) << output;
    DeleteObject(face);
    FreeLibrary(library);
    EXPECT_GT(litWhilePlaying, 0);
    EXPECT_EQ(litAfterTheEnd, 0);
}

TEST_F(FxrackPlay, BadCallsFailWithOneLineAndLeaveTheFilesAlone)
{
    if (!pluginBuilt("PELKO"))
        GTEST_SKIP() << "PELKO is not built";
    writeInput(testWav(16, false, 2, 44100));
    const std::string pelko = pluginPath("PELKO");
    std::ofstream(heard, std::ios::binary) << "old audio";
    std::ofstream(dir.file("text.wav"), std::ios::binary) << "not a wav";
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"play", pelko}, "play needs PLUGIN.dll IN.wav"},
        {{"play", pelko, in, "--buffer", "0"}, "--buffer 0"},
        {{"play", pelko, in, "--start", "1.5s"}, "is only 1.000 s"},
        {{"play", pelko, in, "--start", "-1"}, "--start -1"},
        {{"play", pelko, in, "--out"}, "--out: needs a value"},
        {{"play", pelko, dir.file("missing.wav"), "--out", heard}, "missing.wav"},
        {{"play", pelko, dir.file("text.wav"), "--out", heard}, "not a WAV file"},
        {{"play", pelko, in, "--out", dir.file("no-such-folder\\heard.wav")}, "heard.wav: cannot create"},
        {{"play", pelko, in, "--out", in}, "is the input file"},
        {{"play", pelko, in, "--out", heard, "--set", "warp=9"}, "--set warp=9"},
        {{"play", pelko, in, "--out", heard, "--params", dir.file("missing.blk")}, "missing.blk"},
        {{"play", pelko, in, "--out", heard, "--slot", "44"}, "--slot 44"},
        {{"play", pelko, in, "--out", heard, "--device", "no such card"}, "--device no such card"},
        {{"play", pelko, in, "--out", heard, "--loud"}, "--loud: unknown option"},
        {{"play", dir.file("missing.dll"), in, "--out", heard}, "missing.dll"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runFxrack(c.args, &output), 2) << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << output;
        EXPECT_EQ(fxrackLines(output), 1) << output;
        std::ifstream kept(heard, std::ios::binary);
        const std::string contents{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(contents == "old audio") << c.mentions;
    }
}

// A crash while playing: one line, exit code 3, and --out a whole WAV file
// of what was heard, the audio render writes for those frames.
TEST_F(FxrackPlay, ACrashKeepsWhatWasHeardAsAWholeFile)
{
    const char* library = "test/TESTFX_CRASHES_IN_PROCESS";
    if (!pluginBuilt(library))
        GTEST_SKIP() << library << " is not built";
    const fxrack::WavAudio input = testWav(16, false, 2, 44100);
    writeInput(input);
    std::ofstream(heard, std::ios::binary) << "old audio";
    FxrackRun run;
    ASSERT_TRUE(run.start({"play", pluginPath(library), in, "--out", heard, "--device", "none", "--buffer", "512",
                           "--no-window"},
                          dir.file("play.log")));
    std::string output;
    EXPECT_EQ(run.wait(10000, &output), 3) << output;
    EXPECT_NE(output.find("crashed in FXProcessBuffer: exception 0xC0000005"), std::string::npos) << output;
    EXPECT_NE(output.find("; " + heard + " holds the "), std::string::npos) << output;
    EXPECT_EQ(fxrackLines(output), 1) << output;
    const fxrack::WavAudio kept = read(heard);
    EXPECT_GT(kept.frames, 0u);
    EXPECT_LT(kept.frames, 29u * 512);  // the 30th buffer crashed
    LoadedPlugin p("test/TESTFX");
    p.reserve();
    const fxrack::WavAudio rendered = renderInProcess(p, input, kept.frames, 512, 0);
    EXPECT_TRUE(kept.samples16 == rendered.samples16);
}

// A re-cue sent from inside FXProcessBuffer would drop the buffer that sent
// it, without end: fxrack names it once, acts on it not, and plays on time.
TEST_F(FxrackPlay, HostMessagesFromTheProcessingThreadAreNamedAndIgnored)
{
    const char* library = "test/TESTFX_RECUES_IN_PROCESS";
    if (!pluginBuilt(library))
        GTEST_SKIP() << library << " is not built";
    writeInput(testWav(16, false, 2, 44100));
    FxrackRun run;
    ASSERT_TRUE(run.start({"play", pluginPath(library), in, "--device", "none", "--buffer", "1024"},
                          dir.file("play.log")));
    std::string output;
    EXPECT_EQ(run.wait(15000, &output), 0) << output;
    EXPECT_NE(output.find("played 44100 frames"), std::string::npos) << output;
    EXPECT_LE(numberAfter(output, " s of audio) in "), 1.5) << output;
    const std::string named = "sent \"OrlReCueMT\" from inside FXProcessBuffer on another thread";
    const size_t at = output.find(named);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(named, at + 1), std::string::npos) << output;
    EXPECT_EQ(output.find("re-cue"), std::string::npos) << output;
}

}  // namespace

namespace {

// Not a check but the figures for the notes: the processing load and the delay
// from an edit to the first buffer that carries it, per plug-in and rate, at
// the default buffer size. Run with --gtest_also_run_disabled_tests
// --gtest_filter=*Measures*.
TEST_F(FxrackPlay, DISABLED_MeasuresLoadAndEditLatency)
{
    // Settings that make each sound routine do all of its work.
    const struct {
        const char* library;
        std::vector<std::string> sets;
    } plugins[] = {
        {"PELKO", {"--set", "ringDepth=100", "--set", "lfoDepth=50"}},
        {"LUMBARON", {"--set", "modDepth=100", "--set", "modMode=autopan"}},
        {"TALVEN", {"--set", "delayTime=300", "--set", "feedback=60", "--set", "eqType=lowpass", "--set",
                    "gateThreshold=-40"}},
        {"VIREL", {"--set", "satDrive=80", "--set", "satType=tube"}},
    };
    for (const auto& plugin : plugins) {
        const char* library = plugin.library;
        for (uint32_t rate : {44100u, 96000u}) {
            if (!pluginBuilt(library))
                continue;
            writeInput(testWav(16, false, 2, 5 * rate, rate));
            std::vector<std::string> args{"play", pluginPath(library), in, "--device", "none"};
            args.insert(args.end(), plugin.sets.begin(), plugin.sets.end());
            FxrackRun run;
            ASSERT_TRUE(run.start(args, dir.file("play.log")));
            HWND setup = nullptr;
            ASSERT_TRUE(waitFor([&] {
                setup = FindWindowA("FX32MODULE", nullptr);
                return setup && IsWindowVisible(setup);
            }));
            HWND host = FindWindowA("FXRACKPLAYHOST", nullptr);
            HWND trackbar = FindWindowExA(setup, nullptr, TRACKBAR_CLASSA, nullptr);
            Sleep(600);
            for (int edit = 0; edit < 6; ++edit) {
                if (trackbar) {
                    SendMessageA(trackbar, WM_KEYDOWN, VK_RIGHT, 0);
                } else {  // the saturation panel has no standard controls: its notifications
                    SendMessageA(host, WM_COMMAND, RegisterWindowMessageA("OrlSetEDLModify"), 0);
                    SendMessageA(host, WM_COMMAND, RegisterWindowMessageA("OrlReCueMT"), 0);
                }
                Sleep(437 + 61 * edit);
            }
            std::string output;
            ASSERT_EQ(run.wait(60000, &output), 0) << output;
            const size_t latency = output.find("edit to first buffer heard");
            std::printf("%-9s %6u Hz  load %.4f  %s\n", library, rate, numberAfter(output, "processing load "),
                        latency == std::string::npos ? "(no re-cue)" : output.substr(latency, output.find('\n', latency) - latency).c_str());
        }
    }
}

}  // namespace
