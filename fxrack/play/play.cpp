// fxrack play: the host while it plays. The player processes ahead and feeds
// the sound device (or the clock) on threads of its own; this, the UI thread,
// owns the setup window, receives the plug-in's notifications, moves
// playPosition along as the audio is heard, and shows the status line.
#include "play/play.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/hostlib.h"
#include "core/hostwindow.h"
#include "core/options.h"
#include "core/outputs.h"
#include "core/plugincall.h"
#include "core/pluginguard.h"
#include "core/report.h"
#include "core/session.h"
#include "hostmsgnames.h"
#include "play/audio_output.h"
#include "play/play_files.h"
#include "play/player.h"

namespace fxrack {

namespace {

constexpr OptionRow playOptions[] = {
    {"--out", "HEARD.wav", "write what was heard, edits included, in the input's format"},
    slotOption,
    trackOption,
    presetOption,
    setOption,
    paramsOption,
    saveParamsOption,
    bufferOption,
    describedAs(startOption, "where in the input playing starts"),
    tailOption,
    {"--loop", nullptr, "play the input (and its tail) again from its start until stopped"},
    {"--no-window", nullptr, "play without the setup window"},
    {"--hold", nullptr, "keep the setup window open after the end, the host stopped, until it is closed"},
    {"--stereo", nullptr, "play a mono file as two equal channels (and write --out as stereo)"},
    {"--device", "NAME", "the sound device whose name starts with NAME, or none to play by the clock"},
};

struct PlayOptions {
    std::vector<PluginChoice> choices;  // the chain's plug-ins, each with --slot, --track, --set, --params, ...
    std::string input, heardFile, device;
    bool deviceGiven = false;
    uint32_t bufferFrames = uint32_t(bufferOption.fallback);
    Span start, tail;
    bool loop = false;
    bool noWindow = false;
    bool hold = false;  // the setup window stays open after the end, until it is closed
    bool stereo = false;  // a mono input played as two equal channels
};

bool parsePlayOptions(int argc, char** argv, PlayOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    CommandLine line("play", argc, argv, playOptions);
    ChainLine chain;
    while (line.next()) {
        if (chain.take(line))
            continue;
        if (line.positional())
            positional.push_back(line.text());
        else if (line.is("--out"))
            o->heardFile = line.text();
        else if (line.is("--device")) {
            o->device = line.text();
            o->deviceGiven = true;
        } else if (line.is("--buffer"))
            line.count(&o->bufferFrames);
        else if (line.is("--start"))
            line.span(&o->start);
        else if (line.is("--tail"))
            line.span(&o->tail);
        else if (line.is("--loop"))
            o->loop = true;
        else if (line.is("--no-window"))
            o->noWindow = true;
        else if (line.is("--stereo"))
            o->stereo = true;
        else if (line.is("--hold"))
            o->hold = true;
    }
    if (line.ok() && !chain.complete(why))
        return false;
    if (!line.expect(positional, {"PLUGIN.dll", "IN.wav"})) {
        *why = line.error();
        return false;
    }
    o->choices = chain.choices;
    o->choices[0].plugin = positional[0];
    o->input = positional[1];
    return true;
}

std::string clockText(double seconds)
{
    const long tenths = std::lround(std::max(0.0, seconds) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// ---- the UI thread

struct PlayUi {
    Player* player = nullptr;
    Chain* chain = nullptr;     // whose plug-ins' windows the keys 1 to 9 open
    bool edited = false;        // "OrlSetEDLModify" arrived
    bool accelerators = true;   // "OrlToggleAccel" turns them off and on
    bool stopRequested = false;
    std::string plugin;                     // its file name, for messages
    std::vector<std::string> foreignNoted;  // messages from other threads, told once each
};
PlayUi* ui;

// The windows that messages sent to this thread are being handled for,
// outermost first. A host message with nothing around it that was sent
// (not called) came from another thread of this process; one inside a setup
// window's message came from that window, whoever sent the outer message.
struct SentMessages {
    HWND windows[64];
    int depth = 0;
} sent;

LRESULT CALLBACK onSentMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && sent.depth < 64)
        sent.windows[sent.depth] = reinterpret_cast<const CWPSTRUCT*>(lParam)->hwnd;
    if (code == HC_ACTION)
        ++sent.depth;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK onSentMessageDone(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && sent.depth > 0)
        --sent.depth;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool sentFromAnotherThread() { return InSendMessage() && sent.depth == 1; }

// A host message sent from another thread than the window's, the processing
// thread above all: acting on a re-cue there would drop the very buffer that
// sent it, again and again. The sender is let go at once and the message
// named once; the host acts only on what the setup window's thread sends.
void onForeignMessage(const char* name)
{
    ReplyMessage(0);
    if (std::find(ui->foreignNoted.begin(), ui->foreignNoted.end(), name) != ui->foreignNoted.end())
        return;
    ui->foreignNoted.push_back(name);
    const DWORD sender = threadInCall(GetCurrentThreadId());
    const char* module = nullptr;
    const char* call = sender ? callInProgress(sender, &module) : nullptr;
    // In a chain, the library in the call; else the first one.
    notice((module ? std::string(module) : ui->plugin) + " sent \"" + name + "\" from " +
           (call ? std::string("inside ") + call + " on another thread" : std::string("a thread of its own")) +
           "; fxrack acts only on host messages from the setup window's thread");
}

// What the host does on each message it acts on; others are logged.
void onHostMessage(const char* name)
{
    const bool foreign = sentFromAnotherThread();
    // Once the player has stopped, re-cues and pauses have nothing to act on.
    if (std::strcmp(name, hostMessageNames[msgReCueMT]) == 0) {
        if (foreign)
            onForeignMessage(name);
        else if (ui->player)
            ui->player->reCue();
    } else if (std::strcmp(name, hostMessageNames[msgToggleMTPlay]) == 0) {
        if (foreign)
            onForeignMessage(name);
        else if (ui->player)
            ui->player->togglePause();
    } else if (std::strcmp(name, hostMessageNames[msgSetEDLModify]) == 0) {
        if (foreign)
            onForeignMessage(name);
        else
            ui->edited = true;
    } else if (std::strcmp(name, hostMessageNames[msgToggleAccel]) == 0) {
        if (foreign)
            onForeignMessage(name);
        else
            ui->accelerators = !ui->accelerators;
    } else {
        notice(std::string("the plug-in sent \"") + name + "\", which no host acts on");
    }
}

LRESULT CALLBACK playHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (ui && message == WM_COMMAND && lParam == 0) {
        if (const char* name = hostMessageName(wParam))
            onHostMessage(name);
        return 0;
    }
    if (ui && message == WM_CLOSE) {
        ui->stopRequested = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Space and q from the console, while the accelerators are on.
// The setup window of the chain's plug-in `link`, in place of its library's
// other one: a library shows one at a time.
void showSetupWindow(Chain& chain, size_t link)
{
    const PluginExports& fx = chain.session(link).plugin.fx;
    fx.FXCloseSetup();
    fx.FXOpenSetup(chain.slot(link));
}

// The setup windows the host window owns.
int setupWindowCount(HWND host)
{
    int count = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, "FX32MODULE", nullptr); w;
         w = FindWindowExA(nullptr, w, "FX32MODULE", nullptr))
        count += GetWindow(w, GW_OWNER) == host;
    return count;
}

void readKeys(HANDLE console)
{
    // The wait comes first: it is what makes Wine's console read its terminal.
    DWORD waiting = 0;
    while (WaitForSingleObject(console, 0) == WAIT_OBJECT_0 && GetNumberOfConsoleInputEvents(console, &waiting) &&
           waiting > 0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(console, &record, 1, &got) || got == 0)
            return;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown || !ui->accelerators)
            continue;
        const char key = record.Event.KeyEvent.uChar.AsciiChar;
        if (key == ' ' && ui->player)
            ui->player->togglePause();
        else if (key >= '1' && key <= '9' && ui->chain && size_t(key - '1') < ui->chain->size() &&
                 ui->chain->session(0).hostWindow)
            showSetupWindow(*ui->chain, size_t(key - '1'));
        else if (key == 'q' || key == 'Q')
            ui->stopRequested = true;
    }
}

void drawStatus(Player& player, uint32_t position, uint32_t frames, uint32_t rate, bool keys)
{
    const Player::Status s = player.status();
    char line[200];
    // Under 80 columns, so that it stays one line on a default terminal.
    std::snprintf(line, sizeof line, "%s / %s  %-7s  ahead %2d  load %.3f  %d underrun%s%s",
                  clockText(double(position) / rate).c_str(), clockText(double(frames) / rate).c_str(),
                  s.paused ? "paused" : "playing",
                  s.ahead, s.recentLoad, s.underruns, s.underruns == 1 ? "" : "s",
                  !keys ? "" : !ui->accelerators ? "  (keys off)" : ui->chain->size() > 1 ? "  (space, q, 1-9)" : "  (space, q)");
    showStatus(line);
}

std::string latencyText(uint64_t frames, uint32_t rate, uint32_t bufferFrames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f ms (%.1f buffers)", 1000.0 * double(frames) / rate,
                  double(frames) / bufferFrames);
    return text;
}

}  // namespace

const OptionTable playOptionTable = optionTable(playOptions);

int runPlay(int argc, char** argv)
{
    watchInterrupts();
    PlayOptions o;
    std::string why;
    if (!parsePlayOptions(argc, argv, &o, &why))
        return fail(why);
    std::vector<ReadPath> reads = {{o.input, "the input file"}};
    std::vector<WrittenPath> writes = {{"--out", o.heardFile, Contents::audio}};
    for (const PluginChoice& choice : o.choices) {
        reads.push_back({choice.plugin, "the plug-in"});
        reads.push_back({choice.paramsFile, "the --params file"});
        writes.push_back({"--save-params", choice.saveParams, Contents::any});
    }
    if (!checkOutputs(writes, reads, &why))
        return fail(why);
    InputWav input;
    if (!input.open(o.input, &why))
        return fail(why);
    if (o.stereo && input.format().channels != 1)
        notice("--stereo: " + o.input + " is stereo already");
    if (o.stereo)
        input.widenToStereo();
    const Format& wf = input.format();
    input.setTail(o.tail.frames(wf.sampleRate));
    if (input.frames() > UINT32_MAX)
        return fail(o.input + ": too long to play; the host counts positions in 32 bits");
    const uint32_t frames = static_cast<uint32_t>(input.frames());
    const uint64_t startFrame = o.start.frames(wf.sampleRate);
    if (startFrame >= frames) {
        char text[160];
        std::snprintf(text, sizeof text, ": %s is only %.3f s (%u frames) long", o.input.c_str(),
                      double(frames) / wf.sampleRate, frames);
        return fail("--start " + std::to_string(startFrame) + text);
    }
    // The outputs' folders are checked, and their temporary files made,
    // before anything is played.
    HeardWav heard;
    if (!o.heardFile.empty() && !heard.create(o.heardFile, input, &why))
        return fail(why);
    if (!o.heardFile.empty())
        heard.prepareHastyFinish();
    std::vector<std::unique_ptr<OutputFile>> blockFiles;  // one per plug-in, for its --save-params
    for (const PluginChoice& choice : o.choices) {
        blockFiles.push_back(std::make_unique<OutputFile>());
        if (!choice.saveParams.empty() && !blockFiles.back()->create(choice.saveParams, &why))
            return fail(why);
    }
    for (const std::string& text : input.reader().notices())
        notice(o.input + ": " + text);

    // The sound device: --device NAME, or the system's own when there is one.
    const bool noDevice = o.deviceGiven && o.device == "none";
    const std::vector<std::string> devices = noDevice ? std::vector<std::string>() : waveOutputNames();
    UINT device = WAVE_MAPPER;
    std::string deviceName = "the default sound device";
    const bool byClock = noDevice || (!o.deviceGiven && devices.empty());
    if (o.deviceGiven && !byClock) {
        auto lower = [](std::string s) {
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        device = UINT_MAX;
        for (UINT i = 0; i < devices.size() && device == UINT_MAX; ++i)
            if (lower(devices[i]).rfind(lower(o.device), 0) == 0)
                device = i;
        if (device == UINT_MAX) {
            std::string list;
            for (const std::string& d : devices)
                list += (list.empty() ? "" : ", ") + ("\"" + d + "\"");
            return fail("--device " + o.device + ": no such sound device (" +
                        (devices.empty() ? std::string("there is none") : "devices: " + list) + "; none plays by the clock)");
        }
        deviceName = devices[device];
    }

    PlayUi state;
    HHOOK sentHook = SetWindowsHookExA(WH_CALLWNDPROC, onSentMessage, nullptr, GetCurrentThreadId());
    HHOOK sentDoneHook = SetWindowsHookExA(WH_CALLWNDPROCRET, onSentMessageDone, nullptr, GetCurrentThreadId());
    struct Unhook {
        HHOOK a, b;
        ~Unhook()
        {
            UnhookWindowsHookEx(a);
            UnhookWindowsHookEx(b);
        }
    } unhook{sentHook, sentDoneHook};
    state.plugin = o.choices.front().plugin.substr(o.choices.front().plugin.find_last_of("/\\") + 1);
    // The host window outlives the plug-ins, whose setup windows it owns.
    struct HostWindow {
        HWND handle = nullptr;
        ~HostWindow()
        {
            if (handle)
                DestroyWindow(handle);
        }
    } hostWindow;
    if (!o.noWindow) {
        hostWindow.handle = createHostWindow("FXRACKPLAYHOST", playHostProc, "fxrack play", WS_OVERLAPPEDWINDOW, 200, 100);
        if (!hostWindow.handle)
            return fail("cannot create a window (is there a display?); --no-window plays without one");
    }
    const HWND host = hostWindow.handle;
    FXHostInfo record = defaultHostInfo(wf.sampleRate);
    record.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
    record.focusWindow = record.hostWindow;
    Chain chain;
    if (!chain.start(o.choices, record, &why))
        return fail(why);
    state.chain = &chain;

    const OutputFormat format{wf.sampleRate, wf.channels, wf.bitsPerSample == 16 ? 2u : 4u};
    const int queueLength = outputQueueLength(o.bufferFrames, wf.sampleRate);
    std::unique_ptr<AudioOutput> output;
    if (!byClock) {
        output = openWaveOutput(device, deviceName, format, o.bufferFrames, queueLength, &why);
        if (!output && o.deviceGiven)
            return fail("--device " + o.device + ": " + why);
        if (!output)
            notice(why + "; playing by the clock");
    }
    if (!output)
        output = openClockOutput(format);
    Player player(chain, format, frames, input, o.heardFile.empty() ? nullptr : &heard, o.bufferFrames,
                  static_cast<uint32_t>(startFrame), o.loop, *output, queueLength);
    state.player = &player;
    ui = &state;

    if (wf.channels == 1)
        notice(o.input + " is mono; plug-ins pass mono audio through unchanged (--stereo plays it as two equal "
                         "channels)");
    // Each library's window, of its first plug-in in the chain; the keys 1 to 9 show another's.
    if (host) {
        for (size_t i = 0; i < chain.size(); ++i) {
            bool shown = false;
            for (size_t j = 0; j < i; ++j)
                shown = shown || &chain.session(j) == &chain.session(i);
            if (!shown)
                chain.session(i).plugin.fx.FXOpenSetup(chain.slot(i));
        }
        if (setupWindowCount(host) != int(chain.sessions().size())) {
            ui = nullptr;
            return fail(o.choices[0].plugin + (chain.size() > 1 ? " or a plug-in after it" : "") +
                        ": the setup window did not open");
        }
    }

    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD consoleMode = 0;
    const bool keys = GetConsoleMode(console, &consoleMode) != 0;
    if (keys)
        SetConsoleMode(console, consoleMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));

    // As the host starts playing: the mode, the position, the buffers' format, FXBegProcess.
    uint32_t heardAt = static_cast<uint32_t>(startFrame);
    for (const auto& session : chain.sessions()) {
        session->info.processMode = 1;
        session->info.playPosition = heardAt;
        session->plugin.fx.FXChangeSamplePos();
    }
    chain.begin(format.channels, format.hostBytesPerSample);
    player.start();
    double lastStatus = 0;
    while (!player.finished() && !state.stopRequested && !interruptedByUser()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const uint32_t position = player.heardPosition();
        if (position != heardAt) {
            heardAt = position;
            for (const auto& session : chain.sessions()) {
                session->info.playPosition = position;
                session->plugin.fx.FXChangeSamplePos();
            }
        }
        if (keys)
            readKeys(console);
        if (secondsNow() - lastStatus >= 0.2) {  // shown on a terminal only, and not under --quiet
            drawStatus(player, position, frames, wf.sampleRate, keys);
            lastStatus = secondsNow();
        }
    }
    player.finish();
    chain.end();
    state.player = nullptr;
    clearStatus();

    const Player::Summary s = player.summary();
    const uint32_t rate = wf.sampleRate;
    summary(printed("played %llu frames (%.2f s of audio) in %.2f s through %s; processing load %.4f; %d underrun%s",
                    static_cast<unsigned long long>(s.heardFrames), double(s.heardFrames) / rate, s.wallSeconds,
                    output->name().c_str(), s.load, s.underruns, s.underruns == 1 ? "" : "s"));
    if (s.lateHandOvers > 0)
        summary(printed("%d gap%s of fxrack's own (a buffer was ready but handed over late)", s.lateHandOvers,
                        s.lateHandOvers == 1 ? "" : "s"));
    if (s.pauseCount > 0)
        summary(printed("paused %d time%s, %.2f s in all", s.pauseCount, s.pauseCount == 1 ? "" : "s",
                        s.pausedSeconds));
    if (s.reCues.count > 0)
        summary(printed("%d re-cue%s, the first at frame %u, the last at frame %u; %llu buffers processed ahead "
                    "dropped; edit to first buffer heard: %s to %s, mean %s",
                    s.reCues.count, s.reCues.count == 1 ? "" : "s", s.reCues.firstPosition, s.reCues.lastPosition,
                    static_cast<unsigned long long>(s.droppedBuffers),
                    latencyText(s.reCues.fewestFrames, rate, o.bufferFrames).c_str(),
                    latencyText(s.reCues.mostFrames, rate, o.bufferFrames).c_str(),
                    latencyText(s.reCues.sumFrames / s.reCues.count, rate, o.bufferFrames).c_str()));

    // The host stopped, its window still open: edits are still taken.
    if (o.hold && host && setupWindowOwnedBy(host) && !state.stopRequested && !interruptedByUser()) {
        notice("stopped; close the setup window to finish");
        while (setupWindowOwnedBy(host) && !state.stopRequested && !interruptedByUser()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (keys)
                readKeys(console);
        }
    }
    if (keys)
        SetConsoleMode(console, consoleMode);
    ui = nullptr;

    int status = 0;
    bool saved = false;
    for (size_t i = 0; i < o.choices.size(); ++i) {
        const std::string& path = o.choices[i].saveParams;
        if (path.empty())
            continue;
        std::vector<uint8_t> block;
        const uint32_t length = chain.session(i).sendBlock(&block);
        saved = true;
        if (length == 0)
            status = fail(path + ": not written, no slot is in use", exitWriteFailed);
        else if (!blockFiles[i]->write(block.data(), length) || !blockFiles[i]->commit(length, &why))
            status = fail(blockFiles[i]->writeError().empty() ? why : blockFiles[i]->writeError(), exitWriteFailed);
        else
            summary(std::string("parameters ") + (state.edited ? "edited in the setup window" : "unchanged") +
                    ", saved to " + path);
    }
    if (!saved && state.edited)
        summary("parameters edited in the setup window and not saved (--save-params FILE keeps them)");
    const std::string failure = player.failure();
    if (!failure.empty()) {
        status = fail(failure + (o.heardFile.empty() ? "" : "; " + o.heardFile + " is left as it was"), exitWriteFailed);
    } else if (!o.heardFile.empty()) {
        if (s.heardFrames == 0)
            summary(o.heardFile + ": nothing was heard, the file is left alone");
        else if (!heard.commit(&why))
            status = fail(why, exitWriteFailed);
    }
    // Ctrl-C stops like q and keeps the outputs, but says it was interrupted.
    if (status == 0 && interruptedByUser())
        status = fail(std::string("interrupted") + (o.heardFile.empty() ? "" : "; " + o.heardFile + " holds what was heard"),
                      exitInterrupted);
    return status;
}

}  // namespace fxrack
