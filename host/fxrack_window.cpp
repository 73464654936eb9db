// fxrack shot and fxrack gui: the host side of a setup window. The host
// window owns the setup window, receives the plug-in's notifications and
// takes the keyboard focus back on a right click.
#include "fxrack_window.h"

#include <windows.h>

#include <commdlg.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostlib.h"
#include "hostmsgnames.h"
#include "paramsfile.h"
#include "paramtext.h"
#include "suitetables.h"

using namespace fxhost;

namespace {

// The one failure code of both window commands, also used when a file cannot be written.
constexpr int badInput = 2;

int fail(const std::string& message)
{
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return badInput;
}

// The whole text has to be a number from 0 to highest; *value changes on success alone.
bool parseNumber(const std::string& option, const std::string& text, uint32_t highest, uint32_t* value,
                 std::string* why)
{
    char* end = nullptr;
    errno = 0;
    // A 64-bit parse lets 4294967296 be compared with a limit of 0xffffffff and refused, where a
    // 32-bit one would just overflow.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != 0 || errno != 0 || v > highest) {
        *why = option + " " + text + ": expected a number from 0 to " + std::to_string(highest);
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// positionalCount tells the commands apart: 2 for shot, which also takes an output path, and 1 for
// gui, which alone accepts --save-params.
bool parseWindowOptions(int argc, char** argv, int positionalCount, const char* usage, WindowOptions* o,
                        std::string* why)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // The shared options are tried first. takeWindowOption steps i over the value itself, so a
        // positive answer just moves on to the next argument.
        const int taken = takeWindowOption(argc, argv, &i, o, why);
        if (taken < 0)
            return false;
        if (taken > 0)
            continue;
        // With two positionals this does not match, and shot refuses --save-params below as an
        // unknown option.
        if (arg == "--save-params" && positionalCount == 1) {
            if (i + 1 >= argc) {
                *why = arg + ": needs a value";
                return false;
            }
            o->saveParams = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            *why = arg + ": unknown option";
            return false;
        }
        positional.push_back(arg);
    }
    if (int(positional.size()) != positionalCount) {
        *why = std::string(usage) + " (fxrack --help for usage)";
        return false;
    }
    o->plugin = positional[0];
    if (positionalCount > 1)
        o->output = positional[1];
    return true;
}

}  // namespace

// Windows assigns these ids at run time and gives the same id for the same string each time, so
// registering a name again serves as the lookup. That is also why they cannot be case labels.
// Returns nullptr for any other id.
const char* hostMessageName(WPARAM id)
{
    for (const char* name : hostMessageNames)
        if (id == RegisterWindowMessageA(name))
            return name;
    return nullptr;
}

// Returns 1 when the option was taken, 0 when it is not one of these and -1 on an error described
// in *why. After a 1, *i stands on the option's value.
int takeWindowOption(int argc, char** argv, int* i, WindowOptions* o, std::string* why)
{
    const std::string arg = argv[*i];
    if (arg != "--slot" && arg != "--track" && arg != "--set" && arg != "--preset")
        return 0;
    if (*i + 1 >= argc) {
        *why = arg + ": needs a value";
        return -1;
    }
    const std::string value = argv[++*i];
    // Slots run from 0 to 43: the in-use bytes begin at offset 32 of a block, so the last one is
    // at 75.
    if (arg == "--slot")
        return parseNumber(arg, value, 43, &o->slot, why) ? 1 : -1;
    if (arg == "--track")
        return parseNumber(arg, value, 0xffffffffu, &o->track, why) ? 1 : -1;
    if (arg == "--preset")
        o->preset = value;
    else
        o->sets.push_back(value);
    return 1;
}

HostSession::~HostSession()
{
    // FXShutDown is called just when FXInit was. The setup window closes first, because the host
    // window owns it and Windows destroys owned windows along with their owner.
    if (initialised) {
        plugin.fx.FXCloseSetup();
        plugin.fx.FXShutDown();
    }
    if (hostWindow)
        DestroyWindow(hostWindow);
}

// Loads the library and brings the chosen slot to the user's setting. After a false return the
// object still holds what was set up so far, and the destructor cleans it up.
bool HostSession::start(const WindowOptions& o, HWND host, HWND focus, std::string* why)
{
    // Stored before anything can fail, so the destructor removes the window on the early returns
    // too; a caller that destroys the window itself has to clear this field.
    hostWindow = host;
    std::vector<uint8_t> block(blockBufferSize);
    ParamsFile params;
    if (!o.paramsFile.empty()) {
        std::vector<uint8_t> bytes;
        // A binary block becomes the starting block here; a text file is left in params and turned
        // into single settings by runSettings further down.
        if (!readFileBytes(o.paramsFile, &bytes, why) || !takeParamsFile(o.paramsFile, std::move(bytes), &params, why))
            return false;
        if (!params.isText)
            block = params.block;
    }
    if (!plugin.load(o.plugin, why))
        return false;
    // Window handles carry no more than 32 significant bits, even in a 64-bit process, so the cast
    // loses nothing.
    info.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
    info.focusWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(focus));
    info.track = o.track;
    plugin.fx.FXInit(&info);
    initialised = true;
    if (!o.paramsFile.empty() && !params.isText) {
        // Taken now because FXSendParams writes over block, and the message should name the tag
        // the file had.
        const std::string tag = blockTag(block);
        plugin.fx.FXReceiveParams(block.data(), 0);
        // Reading the block back shows whether the plug-in accepted it: it has to return a length
        // and mark the wanted slot with a 1.
        if (plugin.fx.FXSendParams(block.data()) == 0 || block[32 + o.slot] != 1) {
            *why = o.paramsFile + ": the plug-in does not take this block (tag \"" + tag + "\") or its slot " +
                   std::to_string(o.slot) + " is not in use";
            return false;
        }
    } else {
        // Slots are handed out in order, so slot 2 takes three calls, for 0, 1 and 2.
        for (uint32_t s = 0; s <= o.slot; ++s)
            plugin.fx.FXGetNextParams();
    }
    // The settings below are worked out against the block as the plug-in itself reports it,
    // whichever way the slots were filled.
    plugin.fx.FXSendParams(block.data());
    std::vector<std::string> sets;
    if (!runSettings(o.plugin, block, o.paramsFile, params, o.preset, o.sets, &sets, why))
        return false;
    // With nothing to change the plug-in already holds the right state, and the reload below can
    // be left out.
    if (sets.empty())
        return true;
    if (!applySets(sets, o.plugin, block, static_cast<int>(o.slot), why))
        return false;
    // As when a project opens: the instances come back from their block.
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXReceiveParams(block.data(), 0);
    return true;
}

// Goes through the top-level windows of the setup class, each search starting after the last hit.
// The owner test skips setup windows that belong to other hosts. Returns nullptr when none is
// open.
HWND setupWindowOwnedBy(HWND host)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, setupWindowClass, nullptr); w;
         w = FindWindowExA(nullptr, w, setupWindowClass, nullptr))
        if (GetWindow(w, GW_OWNER) == host)
            return w;
    return nullptr;
}

HWND createHostWindow(const char* className, WNDPROC procedure, const char* title, DWORD style, int width,
                      int height)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    // The result is not checked here: if the class is missing, the window creation fails and the
    // caller sees a null handle.
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, title, style, 20, 20, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

namespace {

// Handles messages for about the given time. The loop body comes before the test, so waiting
// messages are dispatched at least once even for a time of zero.
void pumpFor(DWORD milliseconds)
{
    const DWORD until = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < until);
}

// ---- shot

LRESULT CALLBACK quietHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A picture needs no reaction to the plug-in's notifications, so they all get the default
    // handling.
    return DefWindowProcA(window, message, wParam, lParam);
}

bool pngEncoder(CLSID* clsid)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // GDI+ puts the encoders' strings in the same memory behind the array, so the room is measured
    // in bytes and not in count entries.
    std::vector<uint8_t> room(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(room.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return false;
    // The encoder is found by MIME type; *clsid is set just when one matches.
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    return false;
}

// The client area as it is on the screen: PrintWindow leaves out the
// controls under Wine, the screen has them.
bool saveClientPng(HWND window, const std::string& path, std::string* why)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    const int width = client.right, height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ former = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // A bitmap must not be selected into a device context when GDI+ takes it over, so the former
    // one goes back first.
    SelectObject(memory, former);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    bool saved = false;
    // The picture is saved next to its target and then moved over it, so a failed save leaves an
    // earlier picture intact.
    const std::string temporary = path + ".part";
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        CLSID png;
        if (pngEncoder(&png)) {
            // This scope ends the Bitmap's life before GdiplusShutdown, after which no GDI+ object
            // may be used or destroyed.
            Gdiplus::Bitmap image(picture, nullptr);
            saved = image.Save(widePath(temporary).c_str(), &png, nullptr) == Gdiplus::Ok;
        }
        Gdiplus::GdiplusShutdown(token);
    }
    DeleteObject(picture);
    if (saved && MoveFileExW(widePath(temporary).c_str(), widePath(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Also reached when nothing was saved; deleting a file that is not there just fails.
    DeleteFileW(widePath(temporary).c_str());
    *why = path + ": cannot write the picture";
    return false;
}

}  // namespace

int runShot(int argc, char** argv)
{
    WindowOptions o;
    std::string why;
    if (!parseWindowOptions(argc, argv, 2, "shot needs PLUGIN.dll OUT.png", &o, &why))
        return fail(why);
    // Created without WS_VISIBLE and not shown later, so the host does not get into the picture.
    HWND host = createHostWindow("FXRACKSHOTHOST", quietHostProc, "fxrack", WS_OVERLAPPEDWINDOW, 100, 100);
    if (!host)
        return fail("cannot create a window (is there a display?)");
    HostSession session;
    if (!session.start(o, host, host, &why))
        return fail(why);
    session.plugin.fx.FXOpenSetup(static_cast<int32_t>(o.slot));
    HWND setup = setupWindowOwnedBy(host);
    if (!setup)
        return fail(o.plugin + ": the setup window did not open");
    // The pixels come from the screen, so any window lying above the setup window would be in the
    // picture.
    SetWindowPos(setup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Paints the window and its controls at once; the pumping below then handles the messages
    // still waiting.
    RedrawWindow(setup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpFor(200);
    if (!saveClientPng(setup, o.output, &why))
        return fail(why);
    RECT client;
    GetClientRect(setup, &client);
    char title[256] = "";
    GetWindowTextA(setup, title, sizeof title);
    std::printf("%s: %ld x %ld pixels of \"%s\"\n", o.output.c_str(), client.right, client.bottom, title);
    return 0;
}

// ---- gui

namespace {

// Control ids, which come back in the low word of wParam in WM_COMMAND.
enum GuiControl { guiLog = 1, guiOpen, guiClose, guiSave };

// State shared by the window procedure and its helpers, which have no parameter to receive it
// through.
struct Gui {
    HostSession session;
    WindowOptions options;
    HWND log = nullptr;
    bool playing = false;
};
// Points to runGui's local state, and is set before the host window is created.
Gui* gui;

void logLine(const std::string& line)
{
    // LB_ADDSTRING returns the index of the new line, and selecting it scrolls the list so that
    // the newest line is visible.
    const LRESULT at = SendMessageA(gui->log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(gui->log, LB_SETCURSEL, at, 0);
}

void saveBlock()
{
    // Goes in as the suggested name and comes back as the chosen path.
    wchar_t file[MAX_PATH] = L"params.fxp";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = gui->session.hostWindow;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // False also when the user cancels, so nothing is logged.
    if (!GetSaveFileNameW(&dialog))
        return;
    const std::string path = utf8Text(file);
    std::vector<uint8_t> block(blockBufferSize);
    // The block is fetched after the dialog closes, so it holds the values at that moment. Just
    // the reported length is written, not the whole buffer.
    const uint32_t length = gui->session.plugin.fx.FXSendParams(block.data());
    std::string why;
    if (length == 0)
        logLine("no slot in use: nothing to save");
    else if (!writeFileReplacing(path, block.data(), length, &why))
        logLine(why);
    else
        logLine(std::string("saved ") + std::to_string(length) + " bytes (\"" + blockTag(block) + "\") to " + path);
}

void onHostMessage(const char* name)
{
    std::string line = name;
    // Playing is a flag for the log here: each notification flips it and no audio runs.
    if (std::strcmp(name, hostMessageNames[msgToggleMTPlay]) == 0) {
        gui->playing = !gui->playing;
        line += gui->playing ? "  (playing)" : "  (stopped)";
    } else if (std::strcmp(name, hostMessageNames[msgToggleAccel]) == 0) {
        line += setupWindowOwnedBy(gui->session.hostWindow) ? "  (setup window open)" : "";
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10lu  ", static_cast<unsigned long>(GetTickCount()));
    logLine(stamp + line);
}

void onButton(int id)
{
    const PluginExports& fx = gui->session.plugin.fx;
    switch (id) {
    case guiOpen:
        // The plug-in reads the track from info, so the chosen one is put back before each
        // opening.
        gui->session.info.track = gui->options.track;
        fx.FXOpenSetup(static_cast<int32_t>(gui->options.slot));
        break;
    case guiClose:
        fx.FXCloseSetup();
        break;
    case guiSave:
        saveBlock();
        break;
    }
}

LRESULT CALLBACK guiHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // A control sends its own handle in lParam, so a zero there marks a notification from
        // elsewhere. For the plug-in's messages the whole wParam is the registered id; an unknown
        // one is logged by number.
        if (lParam == 0) {
            if (const char* name = hostMessageName(wParam)) {
                onHostMessage(name);
                return 0;
            }
            logLine("WM_COMMAND " + std::to_string(wParam));
            return 0;
        }
        onButton(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        gui->session.plugin.fx.FXCloseSetup();  // before its owner goes
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Ends the message loop in runGui, which then goes on to --save-params.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Builds the log window, starts the session, opens the setup window and handles messages until the
// user closes the host. The log has to exist before session.start, because it is passed there as
// the focus window.
int runGui(int argc, char** argv)
{
    Gui state;
    gui = &state;
    std::string why;
    if (!parseWindowOptions(argc, argv, 1, "gui needs PLUGIN.dll", &state.options, &why))
        return fail(why);
    const std::string title = "fxrack - " + state.options.plugin;
    HWND host = createHostWindow("FXRACKHOST", guiHostProc, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 520, 380);
    if (!host)
        return fail("cannot create a window (is there a display?)");
    const struct {
        const char* className;
        const char* text;
        DWORD style;
        int id, x, y, w, h;
    } controls[] = {
        {"LISTBOX", "", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, guiLog, 8, 8, 490, 290},
        {"BUTTON", "Open setup", BS_PUSHBUTTON, guiOpen, 8, 306, 110, 26},
        {"BUTTON", "Close setup", BS_PUSHBUTTON, guiClose, 126, 306, 110, 26},
        {"BUTTON", "Save block...", BS_PUSHBUTTON, guiSave, 244, 306, 110, 26},
    };
    // A stock font belongs to the system and is not deleted.
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const auto& c : controls) {
        // For a child window the menu parameter carries the control's id.
        HWND control = CreateWindowExA(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h,
                                       host, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)),
                                       GetModuleHandleA(nullptr), nullptr);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.id == guiLog)
            state.log = control;
    }
    // The log takes the keyboard focus back when the setup window is right-clicked.
    if (!state.session.start(state.options, host, state.log, &why)) {
        // The window is destroyed here, so the session must not do it again in its destructor.
        state.session.hostWindow = nullptr;
        DestroyWindow(host);
        return fail(why);
    }
    logLine("slot " + std::to_string(state.options.slot) + ", track " + std::to_string(state.options.track) +
            "; right-click the setup window to toggle play");
    // Opens the setup window the same way as the button does.
    onButton(guiOpen);
    MSG msg;
    // WM_QUIT gives 0 and an error gives -1; the comparison ends the loop for both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    state.session.hostWindow = nullptr;  // already destroyed by the user
    gui = nullptr;
    if (state.options.saveParams.empty())
        return 0;
    // The windows are gone but the library stays loaded until state goes out of scope, so its
    // parameters can still be read.
    std::vector<uint8_t> block(blockBufferSize);
    const uint32_t length = state.session.plugin.fx.FXSendParams(block.data());
    if (length == 0)
        return fail(state.options.saveParams + ": not written, no slot is in use");
    if (!writeFileReplacing(state.options.saveParams, block.data(), length, &why))
        return fail(why);
    std::printf("saved %u bytes (\"%s\") to %s\n", length, blockTag(block).c_str(), state.options.saveParams.c_str());
    return 0;
}
