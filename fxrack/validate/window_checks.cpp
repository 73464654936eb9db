// The setup window: opening and closing for every slot, what it does with
// the host's window fields, palette changes, GDI objects over many cycles.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "core/gdicount.h"
#include "validate/checks.h"
#include "validate/host_window.h"
#include "validate/subject.h"

namespace fxrack {

namespace {

std::string titleOf(HWND window)
{
    // Longer titles are cut to 255 characters; a window without a title gives an empty string.
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The number the title ends with, or -1.
long trailingNumber(const std::string& title)
{
    // Walks back over the digits: "Setup 12" stops at 6 of 8 and gives 12. More than nine digits
    // give -1, because ten may not fit a 32-bit long and std::stol would throw.
    size_t at = title.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(title[at - 1])))
        --at;
    return at == title.size() || title.size() - at > 9 ? -1 : std::stol(title.substr(at));
}

// Opens and closes each slot in turn. The window count and class are read while the window is
// open, and the verdict comes only after FXCloseSetup and the pump, so a failing slot is closed
// too.
Verdict everySlot(const Options& o, int)
{
    WindowSubject s(o, 44);
    if (!s.ready)
        return fail(s.why);
    for (int slot = 0; slot < 44; ++slot) {
        s.in.info->track = uint32_t(slot);
        s.in.fx().FXOpenSetup(slot);
        const std::vector<HWND> opened = visibleOwned(s.host.window);
        const size_t open = opened.size();
        char className[64] = "";
        if (open == 1)
            GetClassNameA(opened[0], className, sizeof className);
        s.in.fx().FXCloseSetup();
        pumpMessages();
        if (open != 1)
            return fail("slot " + std::to_string(slot) + ": " + std::to_string(open) + " windows opened, expected 1");
        // Hosts find the setup window by its class.
        if (std::strcmp(className, setupWindowClass) != 0)
            return fail("slot " + std::to_string(slot) + ": the setup window's class is \"" + className +
                        "\", not \"" + setupWindowClass + "\", by which hosts find it");
        if (!ownedWindows(s.host.window).empty())
            return fail("slot " + std::to_string(slot) + ": the window stayed after FXCloseSetup");
    }
    return pass("44 windows opened and closed");
}

Verdict hostFields(const Options& o, int)
{
    WindowSubject s(o, 2);
    if (!s.ready)
        return fail(s.why);
    const auto& fx = s.in.fx();
    // Copied before the first window opens, to compare at the end: 4 bytes of LOGPALETTE header
    // and 256 entries of 4 bytes. The record holds addresses as 32-bit numbers, hence the casts.
    const std::vector<uint8_t> palette(reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette)),
                                       reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette)) + 4 + 1024);
    for (uint32_t track : {0u, 7u, 8u, 11u}) {
        s.in.info->track = track;
        // Starts the counts anew, so the expected totals below hold for each track separately.
        s.host.clear();
        fx.FXOpenSetup(1);
        const std::vector<HWND> open = visibleOwned(s.host.window);
        if (open.size() != 1)
            return fail("track " + std::to_string(track) + ": no window owned by the host window");
        // Tracks past windowTrackCount start again at 1: were it 8, tracks 0, 7, 8 and 11 would
        // need titles ending in 1, 8, 1 and 4.
        const long expected = track < windowTrackCount ? long(track) + 1 : long(track - windowTrackCount) + 1;
        const std::string title = titleOf(open[0]);
        if (trailingNumber(title) != expected)
            return fail("track " + std::to_string(track) + " of " + std::to_string(windowTrackCount) + ": the title \"" +
                        title + "\" does not end in " + std::to_string(expected));
        if (s.host.received("OrlToggleAccel") != 1)
            return fail("opening sent " + std::to_string(s.host.received("OrlToggleAccel")) +
                        " OrlToggleAccel, expected 1");
        // SendMessageA returns after the window has handled the click, so focus and counts can be
        // read at once.
        SendMessageA(open[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
        SendMessageA(open[0], WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
        if (GetFocus() != s.host.focusTarget)
            return fail("a right click did not give the focus to focusWindow");
        if (s.host.received("OrlToggleMTPlay") != 1)
            return fail("a right click sent " + std::to_string(s.host.received("OrlToggleMTPlay")) +
                        " OrlToggleMTPlay, expected 1");
        fx.FXOpenSetup(0);  // replaces the open window
        fx.FXCloseSetup();
        fx.FXCloseSetup();
        pumpMessages();
        // The first open sends 1, replacing the window 2 more (a close and an open), the first
        // close 1. The second close finds no window and must add nothing.
        if (s.host.received("OrlToggleAccel") != 4)
            return fail("open, open, close, close sent " + std::to_string(s.host.received("OrlToggleAccel")) +
                        " OrlToggleAccel in all, expected 4");
    }
    // GetObjectType gives 0 for a handle that is no longer valid.
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(uintptr_t(s.in.info->gdiObject))) == 0)
        return fail("the host's gdiObject was deleted");
    if (!std::equal(palette.begin(), palette.end(), reinterpret_cast<const uint8_t*>(uintptr_t(s.in.info->logPalette))))
        return fail("the host's logPalette was written");
    return pass("owned by hostWindow, titled by track and trackCount, one OrlToggleAccel per open and close, "
                "right click to focusWindow, gdiObject and logPalette left alone");
}

// LOGPALETTE has room for one entry; the 255 behind it make a full palette of 256 in one block.
struct Colours {
    LOGPALETTE head;
    PALETTEENTRY more[255];
};

// An odd n gives 16 entries, an even n 256. The colours depend on n and wrap at a byte: with n =
// 2, entry 255 has red 1787 mod 256 = 251.
Colours coloursNumber(int n)
{
    Colours c{};
    c.head.palVersion = 0x300;
    c.head.palNumEntries = n % 2 ? 16 : 256;
    for (int i = 0; i < c.head.palNumEntries; ++i)
        (&c.head.palPalEntry[0])[i] = PALETTEENTRY{BYTE(i * 7 + n), BYTE(255 - i), BYTE(i * 3), 0};
    return c;
}

Verdict paletteChanges(const Options& o, int)
{
    WindowSubject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    Colours a = coloursNumber(1), b = coloursNumber(2);
    const auto& fx = s.in.fx();
    s.in.info->logPalette = uint32_t(uintptr_t(&a));
    fx.FXChangePalette();
    fx.FXOpenSetup(0);
    // With the window open the palette goes from 16 colours to 256, 16, none and 256, so both
    // sizes and the missing palette are each entered from another state.
    const LOGPALETTE* const changes[] = {&b.head, &a.head, nullptr, &b.head};
    for (const LOGPALETTE* next : changes) {
        s.in.info->logPalette = uint32_t(uintptr_t(next));
        fx.FXChangePalette();
        const std::vector<HWND> open = visibleOwned(s.host.window);
        if (open.size() != 1)
            return fail(std::string("after a palette change") + (next ? "" : " to no palette") +
                        " the setup window is gone");
        // RDW_UPDATENOW paints before the call returns, so the window draws with this palette and
        // not only with the last one.
        RedrawWindow(open[0], nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages();
    }
    fx.FXCloseSetup();
    // The same changes once more with no window to repaint.
    s.in.info->logPalette = 0;
    fx.FXChangePalette();
    s.in.info->logPalette = uint32_t(uintptr_t(&b));
    fx.FXChangePalette();
    return pass("16- and 256-colour palettes and none, with the window open and closed");
}

// Counts GDI objects around many identical cycles; a leak of one object in a single cycle shows in
// the difference.
Verdict gdiObjects(const Options& o, int)
{
    WindowSubject s(o, 44);
    if (!s.ready)
        return fail(s.why);
    Colours colours[2] = {coloursNumber(3), coloursNumber(4)};
    auto cycle = [&](int i) {
        const auto& fx = s.in.fx();
        fx.FXOpenSetup(i % 44);
        for (HWND w : ownedWindows(s.host.window))
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        s.in.info->logPalette = uint32_t(uintptr_t(&colours[i % 2]));
        fx.FXChangePalette();
        fx.FXOpenSetup((i + 1) % 44);
        pumpMessages();
        fx.FXCloseSetup();
        // Cycles 9, 19 and so on: twice in a quick run, ten times in a full one. FXInit is
        // followed by one FXGetNextParams for each of the 44 slots that later cycles open.
        if (i % 10 == 9) {  // and the library's own objects, from FXInit to FXShutDown
            fx.FXShutDown();
            fx.FXInit(s.in.info);
            for (int slot = 0; slot < 44; ++slot)
                fx.FXGetNextParams();
        }
        pumpMessages();
    };
    cycle(0);  // the system's own caches fill on first use
    const long before = gdiObjectCount();
    if (before < 0)
        return warn("this system gives no count of GDI objects");
    const int cycles = o.quick ? 20 : 100;
    for (int i = 1; i <= cycles; ++i)
        cycle(i);
    const long after = gdiObjectCount();
    // The count must match exactly: a fall fails as well as a rise, since it means that something
    // was deleted that existed before.
    if (after != before)
        return fail(std::to_string(before) + " GDI objects before, " + std::to_string(after) + " after " +
                    std::to_string(cycles) + " cycles of open, palette change, open, close");
    return pass(std::to_string(before) + " GDI objects before and after " + std::to_string(cycles) +
                " cycles of open, palette change, open, close, and init and shut-down");
}

const Check windowChecks[] = {
    {"window.every-slot", everySlot, 0},
    {"window.host-fields", hostFields, 0},
    {"window.palette", paletteChanges, 0},
    {"window.gdi", gdiObjects, 0},
};

}  // namespace

// The number of checks comes from the array's size, so a new check needs only its row in
// windowChecks.
const Group windowGroup{"window", windowChecks, int(sizeof windowChecks / sizeof windowChecks[0]), true};

}  // namespace fxrack
