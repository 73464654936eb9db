// fxrack shot and fxrack gui: the host side of a setup window. The host
// window owns the setup window, receives the plug-in's notifications and
// takes the keyboard focus back on a right click.
#include "window/window.h"

#include <windows.h>

#include <commdlg.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostlib.h"
#include "core/hostwindow.h"
#include "core/outputs.h"
#include "core/picture.h"
#include "core/report.h"
#include "core/session.h"
#include "hostmsgnames.h"
#include "paramtext.h"
#include "suitetables.h"

namespace fxrack {

namespace {

// Runs a plug-in's setup window under a host window, either to picture it once or to keep it open
// and log what it sends. Both commands check their arguments and outputs first, then create the
// host window, put its handle into the session's host info, start the session and have the plug-in
// open its setup window. The shot path pumps messages briefly, copies the pixels from the screen
// and writes them as PNG. The gui path stays in a message loop, where the window procedure reaches
// the running state through one global pointer, and writes the parameter block after the loop
// ends.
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
    return DefWindowProcW(window, message, wParam, lParam);
}

// The client area as it is on the screen: PrintWindow leaves out the
// controls under Wine, the screen has them.
bool clientPng(HWND window, std::vector<uint8_t>* png)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const int width = client.right, height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ former = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // The bitmap has to leave the memory context before the context is deleted and before GDI+
    // reads it, as GDI+ needs a bitmap that is not selected anywhere.
    SelectObject(memory, former);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    bool encoded = false;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        {
            // The inner block destroys the image before GdiplusShutdown, since no GDI+ object may
            // outlive the shutdown.
            Gdiplus::Bitmap image(picture, nullptr);
            encoded = pngBytes(image, png);
        }
        Gdiplus::GdiplusShutdown(token);
    }
    DeleteObject(picture);
    return encoded;
}

constexpr OptionRow shotOptions[] = {slotOption, trackOption, presetOption, setOption, paramsOption};

}  // namespace

const OptionTable shotOptionTable = optionTable(shotOptions);

int runShot(int argc, char** argv)
{
    PluginChoice choice;
    std::string output, why;
    std::vector<std::string> positional;
    CommandLine line("shot", argc, argv, shotOptions);
    while (line.next())
        if (line.positional())
            positional.push_back(line.text());
        else
            takePluginOption(line, &choice);
    if (!line.expect(positional, {"PLUGIN.dll", "OUT.png"}))
        return fail(line.error());
    choice.plugin = positional[0];
    output = positional[1];
    // Checked before the plug-in is loaded or a window appears, so a refused output path ends the
    // command without either.
    if (!checkOutputs({{"", output, Contents::picture}},
                      {{choice.plugin, "the plug-in"}, {choice.paramsFile, "the --params file"}}, &why))
        return fail(why);
    Session session;
    session.hostWindow = createHostWindow("FXRACKSHOTHOST", quietHostProc, "fxrack", WS_OVERLAPPEDWINDOW, 100, 100);
    if (!session.hostWindow)
        return fail("cannot create a window (is there a display?)");
    const HWND host = session.hostWindow;
    // Window handles carry only 32 significant bits, so the narrowing keeps the handle usable in a
    // 64-bit build too.
    session.info.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
    session.info.focusWindow = session.info.hostWindow;
    if (!session.start(choice, &why))
        return fail(why);
    OutputFile picture;
    if (!picture.create(output, &why))
        return fail(why);
    session.plugin.fx.FXOpenSetup(session.slot);
    // The window is looked up by its owner, and finding none is how a failed open is noticed.
    HWND setup = setupWindowOwnedBy(host);
    if (!setup)
        return fail(choice.plugin + ": the setup window did not open");
    // The picture is copied from the screen, so a window lying over this one would end up in it;
    // topmost keeps ordinary windows below. The zeros are ignored because of the two flags, which
    // keep position and size.
    SetWindowPos(setup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(setup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // RedrawWindow has already painted synchronously; the 200 ms let messages still queued or
    // arriving late be dispatched before the pixels are read.
    pumpFor(200);
    std::vector<uint8_t> png;
    if (!clientPng(setup, &png))
        return fail(output + ": GDI+ cannot encode the picture", exitWriteFailed);
    if (!picture.write(png.data(), png.size()))
        return fail(picture.writeError(), exitWriteFailed);
    if (!picture.commit(png.size(), &why))
        return fail(why, exitWriteFailed);
    RECT client;
    GetClientRect(setup, &client);
    // Holds 255 characters and the terminator; a longer title is cut, and a missing one stays
    // empty.
    wchar_t title[256] = L"";
    GetWindowTextW(setup, title, 256);
    summary(output + ": " + std::to_string(client.right) + " x " + std::to_string(client.bottom) + " pixels of \"" +
            utf8Text(title) + "\"");
    return 0;
}

// ---- gui

namespace {

// These are the child window ids, which come back in the low word of WM_COMMAND's wParam.
enum GuiControl { guiLog = 1, guiOpen, guiClose, guiSave };

struct Gui {
    Session session;
    PluginChoice options;
    HWND log = nullptr;
    bool playing = false;
};
// Points to runGui's local state, so it is valid only from just before the host window is created
// until the message loop has ended.
Gui* gui;

// Wide, so that any file name in a line reads as it was given.
void logLine(const std::string& line)
{
    // LB_ADDSTRING returns the index of the new line, and selecting that index scrolls the list
    // down to it. The temporary wide string lives until the synchronous call returns.
    const LRESULT at = SendMessageW(gui->log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widePath(line).c_str()));
    SendMessageW(gui->log, LB_SETCURSEL, at, 0);
}

void saveBlock()
{
    // Both the name proposed in the dialog and the buffer that receives the chosen path.
    wchar_t file[MAX_PATH] = L"params.fxp";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = gui->session.hostWindow;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // Cancelling and a dialog error both come back as zero, and either way nothing is saved or
    // logged.
    if (!GetSaveFileNameW(&dialog))
        return;
    const std::string path = utf8Text(file);
    std::vector<uint8_t> block;
    // Asked for after the dialog closes, so the file gets the settings as they stand then, not as
    // they were at the click.
    const uint32_t length = gui->session.sendBlock(&block);
    std::string why;
    if (length == 0)
        logLine("no slot in use: nothing to save");
    else if (!checkOutputs({{"", path, Contents::any}}, {{gui->options.plugin, "the plug-in"}}, &why) ||
             !writeFileReplacing(path, block.data(), length, &why))
        logLine(why);
    else
        logLine(std::string("saved ") + std::to_string(length) + " bytes (\"" + blockTag(block) + "\") to " + path);
}

void onHostMessage(const char* name)
{
    std::string line = name;
    if (std::strcmp(name, hostMessageNames[msgToggleMTPlay]) == 0) {
        // The playing state exists only here and flips with each message: the first logs playing,
        // the second stopped.
        gui->playing = !gui->playing;
        line += gui->playing ? "  (playing)" : "  (stopped)";
    } else if (std::strcmp(name, hostMessageNames[msgToggleAccel]) == 0) {
        line += setupWindowOwnedBy(gui->session.hostWindow) ? "  (setup window open)" : "";
    }
    char stamp[32];
    // A 32-bit tick count has at most 10 digits (4294967295), so the column stays aligned and the
    // stamp takes 12 characters of the 32.
    std::snprintf(stamp, sizeof stamp, "%10lu  ", static_cast<unsigned long>(GetTickCount()));
    logLine(stamp + line);
}

void onButton(int id)
{
    const PluginExports& fx = gui->session.plugin.fx;
    switch (id) {
    case guiOpen:
        // Set again at each open, so the host info holds the chosen track whenever the plug-in
        // opens its window.
        gui->session.info.track = gui->options.track;
        fx.FXOpenSetup(gui->session.slot);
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
        // A control sends its own handle in lParam, while the plug-in's notifications arrive with
        // zero there and the message id in wParam. An id without a known name is logged as a
        // number.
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
    // DestroyWindow sends this message; the quit it posts ends runGui's loop, after which the
    // block is saved.
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr OptionRow guiOptions[] = {slotOption, trackOption, presetOption, setOption, paramsOption, saveParamsOption};

}  // namespace

const OptionTable guiOptionTable = optionTable(guiOptions);

int runGui(int argc, char** argv)
{
    Gui state;
    std::string why;
    std::vector<std::string> positional;
    CommandLine line("gui", argc, argv, guiOptions);
    while (line.next())
        if (line.positional())
            positional.push_back(line.text());
        else
            takePluginOption(line, &state.options);
    if (!line.expect(positional, {"PLUGIN.dll"}))
        return fail(line.error());
    state.options.plugin = positional[0];
    const std::string& saveParams = state.options.saveParams;
    if (!checkOutputs({{"--save-params", saveParams, Contents::any}},
                      {{state.options.plugin, "the plug-in"}, {state.options.paramsFile, "the --params file"}}, &why))
        return fail(why);
    // Set before the window exists, because its procedure already runs during creation.
    gui = &state;
    const HWND host = createHostWindow("FXRACKHOST", guiHostProc, "fxrack - " + state.options.plugin,
                                       WS_OVERLAPPEDWINDOW | WS_VISIBLE, 520, 380);
    if (!host)
        return fail("cannot create a window (is there a display?)");
    state.session.hostWindow = host;
    // Laid out by hand: the list ends at 8 + 290 = 298 and the buttons start 8 below, at 306. Each
    // button is 110 wide with a gap of 8, giving 8, 126 and 244.
    const struct {
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        int id, x, y, w, h;
    } controls[] = {
        {L"LISTBOX", L"", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, guiLog, 8, 8, 490, 290},
        {L"BUTTON", L"Open setup", BS_PUSHBUTTON, guiOpen, 8, 306, 110, 26},
        {L"BUTTON", L"Close setup", BS_PUSHBUTTON, guiClose, 126, 306, 110, 26},
        {L"BUTTON", L"Save block...", BS_PUSHBUTTON, guiSave, 244, 306, 110, 26},
    };
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const auto& c : controls) {
        HWND control = CreateWindowExW(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h,
                                       host, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)),
                                       GetModuleHandleA(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.id == guiLog)
            state.log = control;
    }
    // The log takes the keyboard focus back when the setup window is right-clicked.
    state.session.info.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
    // Needs the list box created above, and has to be set before the session starts with this host
    // info.
    state.session.info.focusWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state.log));
    if (!state.session.start(state.options, &why))
        return fail(why);
    OutputFile blockFile;
    // Created before the setup window opens, so a path that cannot be created is reported before
    // the user edits anything.
    if (!saveParams.empty() && !blockFile.create(saveParams, &why))
        return fail(why);
    logLine("slot " + std::to_string(state.options.slot) + ", track " + std::to_string(state.options.track) +
            "; right-click the setup window to toggle play");
    onButton(guiOpen);
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error; comparing with 0 ends the
    // loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    state.session.hostWindow = nullptr;  // already destroyed by the user
    gui = nullptr;
    if (saveParams.empty())
        return 0;
    std::vector<uint8_t> block;
    // The session is still running although its windows are gone, so the block carries the edits
    // made in the setup window.
    const uint32_t length = state.session.sendBlock(&block);
    if (length == 0)
        return fail(saveParams + ": not written, no slot is in use", exitWriteFailed);
    if (!blockFile.write(block.data(), length))
        return fail(blockFile.writeError(), exitWriteFailed);
    // Reached only when the whole block was written, as each failure before it returns first.
    if (!blockFile.commit(length, &why))
        return fail(why, exitWriteFailed);
    summary("saved " + std::to_string(length) + " bytes (\"" + blockTag(block) + "\") to " + saveParams);
    return 0;
}

}  // namespace fxrack
