#include "setupwnd.h"

#include <algorithm>
#include <cstdio>

#include "fxhost.h"
#include "hostmsg.h"
#include "slots.h"
#include "windowing.h"

HWND paletteWindow;
HDC paletteDc;
HWND setupWindow;
HDC setupDc;
int setupSlot;
uint32_t setupTrack;

namespace {

constexpr char paletteClassName[] = "FX32PALETTE";
constexpr char moduleClassName[] = "FX32MODULE";

const SetupWindowLook& look = effectWindowLook;

HWND asWindow(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

void registerClass(const char* name, UINT style, HBRUSH background)
{
    WNDCLASSA windowClass{};
    windowClass.style = style;
    windowClass.lpfnWndProc = setupWindowProc;
    windowClass.hInstance = moduleHandle;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);  // fails harmlessly when a former FXInit registered it
}

const LOGPALETTE* hostPalette()
{
    return hostInfo ? reinterpret_cast<const LOGPALETTE*>(static_cast<uintptr_t>(hostInfo->logPalette)) : nullptr;
}

// Bitmap `index` of the look, for the palette DC.
void bitmapFromLook(int index) { bitmapMake(index, paletteDc, look.bitmapNames[index]); }

// The libraries with standard controls call the common-control initialisation
// (COMCTL32 ordinal 17) before each window; the saturation panel never loads
// COMCTL32. Once loaded it stays for the process, as an import would.
void initCommonControls()
{
    HMODULE commonControls = GetModuleHandleA("comctl32.dll");
    if (!commonControls)
        commonControls = LoadLibraryA("comctl32.dll");
    FARPROC entry = commonControls ? GetProcAddress(commonControls, MAKEINTRESOURCEA(17)) : nullptr;
    if (entry)
        reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(entry))();
}

// The library's outer size, grown where the system's caption and frame would
// leave less than the client area the effect paints.
SIZE setupOuterSize(DWORD style)
{
    SIZE outer{look.width, look.height};
    if (look.clientWidth <= 0 || look.clientHeight <= 0)
        return outer;
    RECT needed{0, 0, look.clientWidth, look.clientHeight};
    if (AdjustWindowRectEx(&needed, style, FALSE, 0)) {
        outer.cx = std::max<LONG>(outer.cx, needed.right - needed.left);
        outer.cy = std::max<LONG>(outer.cy, needed.bottom - needed.top);
    }
    return outer;
}

void setupTitle(char* title, size_t size)
{
    if (setupTrack < trackCountCopy)
        std::snprintf(title, size, "%s%lu", look.trackTitle, static_cast<unsigned long>(setupTrack + 1));
    else
        std::snprintf(title, size, "%s%lu", look.outputTitle,
                      static_cast<unsigned long>(setupTrack - trackCountCopy + 1));
}

// ---- message handlers

int clientX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int clientY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

LRESULT onPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (look.paintsLogo)
        bitmapCopy(dc, look.logoX, look.logoY, bitmapSizes[0].cx, bitmapSizes[0].cy, 0, 0, 0);
    if (dc)
        effectPaint(window, dc, setupSlot);
    EndPaint(window, &paint);
    return 0;
}

LRESULT onCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == closeButtonId)
        setupClose();
    else
        effectCommand(window, id, HIWORD(wParam), reinterpret_cast<HWND>(lParam), setupSlot);
    return 0;
}

LRESULT onLeftButtonDown(HWND window, LPARAM lParam)
{
    const int x = clientX(lParam);
    const int y = clientY(lParam);
    if (!effectLeftButtonDown(window, x, y, setupSlot))
        setupStartDrag(window, x, y);
    return 0;
}

// The right button hands the keyboard back to the host and toggles its play.
LRESULT onRightButtonDown()
{
    if (hostInfo)
        SetFocus(asWindow(hostInfo->focusWindow));
    notifyHost(msgToggleMTPlay);
    return 0;
}

bool onScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return effectScroll(window, message, LOWORD(wParam), reinterpret_cast<HWND>(lParam), setupSlot);
}

// Destroyed by someone else, with its owner: forget the handles rather than
// use them later. The host hears nothing, as nothing was closed.
void onDestroyed(HWND window)
{
    if (window != setupWindow)
        return;
    setupWindow = nullptr;
    setupDc = nullptr;
}

}  // namespace

// ---- steps of the exports

void windowingStartUp()
{
    windowingShutDown();  // a second FXInit starts afresh rather than leak the first one's objects
    registerClass(paletteClassName, CS_CLASSDC, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    paletteWindow = CreateWindowExA(0, paletteClassName, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, moduleHandle, nullptr);
    paletteDc = paletteWindow ? GetDC(paletteWindow) : nullptr;
    paletteMake(hostPalette(), paletteDc, setupDc);
    paletteRealise(paletteDc);
    registerClass(moduleClassName, CS_CLASSDC | CS_BYTEALIGNCLIENT, GetSysColorBrush(COLOR_BTNFACE));
    for (int i = 0; i < maxLibraryBitmaps; ++i)
        bitmapFromLook(i);
    if (setupDc)
        paletteRealise(setupDc);
    controlFontTake();
}

void windowingShutDown()
{
    paletteRelease(paletteDc, setupDc);
    if (paletteWindow) {
        if (paletteDc)
            ReleaseDC(paletteWindow, paletteDc);
        DestroyWindow(paletteWindow);
    }
    paletteWindow = nullptr;
    paletteDc = nullptr;
    for (int i = 0; i < maxLibraryBitmaps; ++i)
        bitmapRelease(i);
}

void setupOpen(int slot)
{
    if (!hostInfo)
        return;  // no host record: nobody to own the window or hear of it
    setupSlot = slot;
    setupTrack = hostInfo->track;
    setupClose();  // stores the old window's place as this slot's
    if (effectUsesCommonControls())
        initCommonControls();
    char title[128];
    setupTitle(title, sizeof title);
    const DWORD style = WS_POPUP | WS_CAPTION;
    const SIZE outer = setupOuterSize(style);
    HWND window = CreateWindowExA(0, moduleClassName, title, style, windowX[slot], windowY[slot], outer.cx, outer.cy,
                                  asWindow(hostWindowCopy), nullptr, moduleHandle, nullptr);
    if (!window)
        return;
    setupWindow = window;
    setupDc = GetDC(window);
    if (setupDc) {
        paletteRealise(setupDc);
        if (gdiObjectCopy)
            SelectObject(setupDc, reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(gdiObjectCopy)));
    }
    effectBuildWindow(window, slot);
    if (look.accelNotice == AccelNotice::beforeShowing)
        notifyHost(msgToggleAccel);
    if (setupWindow != window)
        return;  // the host closed it while being told
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (look.accelNotice == AccelNotice::afterShowing)
        notifyHost(msgToggleAccel);
    if (setupWindow == window)
        effectWindowShown(window, slot);
}

// The window is taken out of the globals before the host is told, so a host
// that closes or opens a window in answer finds no half-closed one.
void setupClose()
{
    HWND window = setupWindow;
    if (!window)
        return;
    HDC dc = setupDc;
    const int slot = setupSlot;
    setupWindow = nullptr;
    setupDc = nullptr;
    if (look.accelNotice == AccelNotice::afterShowing)
        notifyHost(msgToggleAccel);
    RECT frame;
    if (GetWindowRect(window, &frame)) {
        windowX[slot] = frame.left;
        windowY[slot] = frame.top;
    }
    if (look.accelNotice == AccelNotice::beforeShowing)
        notifyHost(msgToggleAccel);
    if (dc) {
        paletteDeselect(dc);
        ReleaseDC(window, dc);
    }
    DestroyWindow(window);
    effectWindowClosed(slot);
}

void setupChangePalette()
{
    paletteMake(hostPalette(), paletteDc, setupDc);
    paletteRealise(paletteDc);
    bitmapFromLook(0);
    if (setupDc)
        paletteRealise(setupDc);
}

// ---- shared pieces

void setupStartDrag(HWND window, int x, int y)
{
    POINT point{x, y};
    ClientToScreen(window, &point);
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

// One procedure for both classes; the hidden palette window only ever needs
// the default handling.
LRESULT CALLBACK setupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != paletteWindow) {
        switch (message) {
        case WM_PAINT:
            return onPaint(window);
        case WM_COMMAND:
            return onCommand(window, wParam, lParam);
        case WM_LBUTTONDOWN:
            return onLeftButtonDown(window, lParam);
        case WM_RBUTTONDOWN:
            return onRightButtonDown();
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (onScroll(window, message, wParam, lParam))
                return 0;
            break;
        case WM_TIMER:
            if (effectTimer(window, wParam, setupSlot))
                return 0;
            break;
        case WM_MOUSEMOVE:
            if (effectMouseMove(window, clientX(lParam), clientY(lParam), wParam, setupSlot))
                return 0;
            break;
        case WM_LBUTTONUP:
            if (effectLeftButtonUp(window, clientX(lParam), clientY(lParam), setupSlot))
                return 0;
            break;
        case WM_NCDESTROY:
            onDestroyed(window);
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
