// The setup window every library opens: classes, titles, size, owner and
// place, the remembered positions, the drag, the logo and the palette.
#include <cstdio>
#include <cstring>
#include <thread>

#include "recordinghost.h"

namespace {

// Opens each library's setup window and checks the real Win32 window, read back from the system
// and the screen, against a table of expected values. The test cases run once per table row, which
// also decides whether a library has a plain window or the five-bitmap panel. A test usually
// reserves a slot, calls FXOpenSetup, and finds the result with setupWindowOf. Notices are
// compared after p.host.clear(), so those from opening don't count. The tests share the desktop
// and the mouse cursor, so a window covering the one under test, or a mouse moved by hand, changes
// the results.
struct Library {
    const char* file;
    const char* trackTitle;
    const char* outputTitle;
    int width, height;
    int pictureX, pictureY;  // where ModuleBit is painted in the client area
    int bitmapCount;
};

// Width and height are those of the outer frame, while the picture's place is in client
// coordinates. VIREL's 506 x 322 thus leaves 6 and 22 pixels for borders and caption around its
// 500 x 300 face, and is treated as a minimum.
const Library libraries[] = {
    {"PELKO", "Osma32 1.6 - Track ", "Osma32 1.6 - Output Track ", 350, 233, 4, 173, 1},
    {"LUMBARON", "Lumbaron32 1.6 - Track ", "Lumbaron32 1.6 - Output Track ", 350, 228, 4, 168, 1},
    {"TALVEN", "Hesmora32 1.3 - Track ", "Hesmora32 1.3 - Output Track ", 493, 340, 9, 277, 1},
    {"VIREL", "Ostrik32 1.3 - Track ", "Ostrik32 1.3 - Output Track ", 506, 322, 0, 0, 5},
};

struct SetupWindow : ::testing::TestWithParam<Library> {
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a library left out of the build is
        // reported as skipped instead of failing to load.
        if (!pluginBuilt(GetParam().file))
            GTEST_SKIP() << GetParam().file << " is not built";
    }
};

std::string titleOf(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

POINT topLeft(HWND window)
{
    const RECT r = frameOf(window);
    return {r.left, r.top};
}

// The flags make the system ignore the zero size and the null z-order handle, so the place is all
// that changes.
void moveTo(HWND window, int x, int y) { SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }

TEST_P(SetupWindow, TitleNamesTheTrackOrTheOutput)
{
    const Library& lib = GetParam();
    // With 8 passed here, track numbers 0 to 7 must be titled as tracks 1 to 8, and higher ones as
    // outputs counted from 1 again: 11 gives 11 - 8 + 1 = output 4.
    HostedPlugin p(lib.file, 8);
    const int slot = p.reserve();
    const struct {
        uint32_t track;
        std::string title;
    } cases[] = {
        {0, std::string(lib.trackTitle) + "1"},
        {7, std::string(lib.trackTitle) + "8"},
        {8, std::string(lib.outputTitle) + "1"},
        {11, std::string(lib.outputTitle) + "4"},
    };
    for (const auto& c : cases) {
        // The previous case's window is still open at the next FXOpenSetup, so the title must
        // follow the track number as it stands at that call.
        p.info.track = c.track;
        p.fx().FXOpenSetup(slot);
        EXPECT_EQ(titleOf(setupWindowOf()), c.title) << "track " << c.track;
    }
}

TEST_P(SetupWindow, OpensOwnedByTheHostAtTwoHundredWithTheLibrarySize)
{
    const Library& lib = GetParam();
    HostedPlugin p(lib.file);
    p.fx().FXOpenSetup(p.reserve());
    HWND window = setupWindowOf();
    ASSERT_TRUE(window);
    const RECT r = frameOf(window);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 200);
    if (lib.bitmapCount == 1) {
        EXPECT_EQ(r.right - r.left, lib.width);
        EXPECT_EQ(r.bottom - r.top, lib.height);
    } else {
        // The panel's window is at least its size and holds the whole face.
        RECT client;
        GetClientRect(window, &client);
        EXPECT_GE(r.right - r.left, lib.width);
        EXPECT_GE(r.bottom - r.top, lib.height);
        EXPECT_GE(client.right, 500);
        EXPECT_GE(client.bottom, 300);
        // On each axis the frame either has its nominal size or has grown just enough for the
        // face. If borders took 8 pixels across, a frame of 506 would leave 498, so it must be 508
        // with a client width of exactly 500.
        EXPECT_TRUE(r.right - r.left == lib.width || client.right == 500);
        EXPECT_TRUE(r.bottom - r.top == lib.height || client.bottom == 300);
    }
    EXPECT_EQ(GetWindow(window, GW_OWNER), p.host.window);
    EXPECT_TRUE(IsWindowVisible(window));
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // WS_CAPTION is made of two style bits, so comparing the masked value for equality demands
    // both, and also that WS_CHILD is clear.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_CHILD), WS_POPUP | WS_CAPTION);
    // The system adds WS_EX_WINDOWEDGE to captioned windows by itself, so that bit is masked out
    // before the comparison.
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_EQ(GetClassLongA(window, GCL_STYLE), CS_CLASSDC | CS_BYTEALIGNCLIENT);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)), GetSysColorBrush(COLOR_BTNFACE));

    HWND palette = FindWindowExA(nullptr, nullptr, "FX32PALETTE", nullptr);
    ASSERT_TRUE(palette);
    EXPECT_FALSE(IsWindowVisible(palette));
    EXPECT_EQ(GetClassLongA(palette, GCL_STYLE), CS_CLASSDC);
}

TEST_P(SetupWindow, EachSlotRemembersWhereItsWindowWas)
{
    HostedPlugin p(GetParam().file);
    const int a = p.reserve(), b = p.reserve();
    p.fx().FXOpenSetup(a);
    moveTo(setupWindowOf(), 321, 123);
    p.fx().FXCloseSetup();
    p.fx().FXOpenSetup(b);
    EXPECT_EQ(topLeft(setupWindowOf()).x, 200) << "a slot that was never open starts at 200";
    // A window opened over another takes the open one's place ahead of its own stored place: a was
    // left at x 321, yet comes up at 200 because b stood there.
    p.fx().FXOpenSetup(a);
    EXPECT_EQ(topLeft(setupWindowOf()).x, 200) << "slot a took b's window's place";
    p.fx().FXCloseSetup();

    // Opening b over a: b's window comes where a's was and keeps that place;
    // a keeps the place it had before its window opened.
    p.fx().FXOpenSetup(a);
    moveTo(setupWindowOf(), 300, 310);
    p.fx().FXOpenSetup(b);
    POINT at = topLeft(setupWindowOf());
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 310);
    p.fx().FXOpenSetup(a);
    at = topLeft(setupWindowOf());
    EXPECT_EQ(at.x, 300) << "a took b's place again";
    p.fx().FXCloseSetup();
    // Now no window is open to take a place from, so b's stored place decides. The test never
    // moved b's window itself, so 300, 310 must be what it inherited from a's.
    p.fx().FXOpenSetup(b);
    at = topLeft(setupWindowOf());
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 310);
}

TEST_P(SetupWindow, ClosingTwiceClosesOnceAndResettingTheSlotLeavesItOpen)
{
    HostedPlugin p(GetParam().file);
    const int slot = p.reserve();
    p.fx().FXOpenSetup(slot);
    HWND window = setupWindowOf();
    moveTo(window, 250, 260);
    p.fx().FXResetParams(slot);
    EXPECT_TRUE(IsWindow(window));
    // Clearing here leaves the notices of the two closes alone in the record; a second
    // OrlToggleAccel from the second close would fail the comparison.
    p.host.clear();
    p.fx().FXCloseSetup();
    p.fx().FXCloseSetup();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(p.host.names(), std::vector<std::string>{"OrlToggleAccel"});
    p.fx().FXOpenSetup(slot);
    EXPECT_EQ(topLeft(setupWindowOf()).x, 250) << "the close stored the place of the reset slot's window";
}

TEST_P(SetupWindow, CloseButtonIdentifierClosesTheWindow)
{
    HostedPlugin p(GetParam().file);
    p.fx().FXOpenSetup(p.reserve());
    HWND window = setupWindowOf();
    p.host.clear();
    // The window belongs to this thread, so SendMessage returns after the command has been handled
    // and the window can be checked without pumping. The FXCloseSetup further down must then find
    // nothing to close and add no second notice.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(p.host.names(), std::vector<std::string>{"OrlToggleAccel"});
    p.fx().FXCloseSetup();
    EXPECT_EQ(p.host.received.size(), 1u);
}

// The press starts the system's move loop, which returns only when the button
// is released: a second thread moves the mouse and lets go.
TEST_P(SetupWindow, PressOnTheBodyDragsTheWindowAndTellsTheHostNothing)
{
    HostedPlugin p(GetParam().file);
    const int slot = p.reserve();
    p.fx().FXOpenSetup(slot);
    HWND window = setupWindowOf();
    ASSERT_TRUE(window);
    pumpMessages();
    // A body point that no control and no panel element covers.
    POINT press{GetParam().width - 30, 2};
    ClientToScreen(window, &press);
    SetCursorPos(press.x, press.y);
    pumpMessages();
    p.host.clear();
    // The thread must exist before the press, because the main thread stays inside pumpMessages
    // once the move loop starts. Its first sleep gives that loop time to begin, and its three
    // sleeps add up to 600 ms, well within the 1500 ms pumped below.
    std::thread mover([&] {
        Sleep(300);
        SetCursorPos(press.x + 20, press.y + 10);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        Sleep(150);
        SetCursorPos(press.x + 40, press.y + 30);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        Sleep(150);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    });
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    const DWORD until = GetTickCount() + 1500;
    while (GetTickCount() < until) {
        pumpMessages();
        Sleep(10);
    }
    mover.join();
    pumpMessages();
    const POINT at = topLeft(window);
    // The window opened at 200, 200 and the cursor travelled 40 right and 30 down in total, hence
    // 240, 230.
    EXPECT_EQ(at.x, 240);
    EXPECT_EQ(at.y, 230);
    EXPECT_TRUE(p.host.received.empty());
    p.fx().FXCloseSetup();
    // Closing and opening again shows that the place reached by dragging is stored just like one
    // set by SetWindowPos.
    p.fx().FXOpenSetup(slot);
    EXPECT_EQ(topLeft(setupWindowOf()).x, 240);
}

// Where the saturation panel draws its thumbs and lamps over its face: the
// three slider columns and the two columns of lamps.
const RECT panelDrawnOver[] = {
    {149, 31, 172, 300}, {199, 31, 222, 300}, {429, 31, 452, 300}, {290, 40, 307, 219}, {77, 49, 94, 241},
};

// Bitmap coordinates can be tested against client rectangles because the panel's picture lies at
// 0, 0. PtInRect leaves out the right and bottom edges, so the first column covers x 149 to 171.
bool drawnOver(const Library& lib, int x, int y)
{
    if (lib.bitmapCount == 1)
        return false;
    const POINT point{x, y};
    for (const RECT& r : panelDrawnOver)
        if (PtInRect(&r, point))
            return true;
    return false;
}

// Points of the library's own "ModuleBit" that the window, read back from
// the screen, does not show at the picture's place.
int pictureDifferences(const HostedPlugin& p, const Library& lib, HWND window)
{
    // Painting is forced before the screen is read, so that the comparison doesn't depend on a
    // paint message still waiting.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpMessages();
    HBITMAP picture = LoadBitmapA(p.plugin.module, "ModuleBit");
    if (!picture)
        return -1;
    BITMAP size{};
    GetObjectA(picture, sizeof size, &size);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ former = SelectObject(memory, picture);
    POINT origin{lib.pictureX, lib.pictureY};
    ClientToScreen(window, &origin);
    // GetPixel is slow, so a grid of every third row and seventh column is sampled: 100 x 72
    // points for the 500 x 300 face, 10 x 22 for a 151 x 30 picture. A missing bitmap has already
    // returned -1, which fails a comparison with 0 just as a difference does.
    int differing = 0;
    for (int y = 0; y < size.bmHeight; y += 3)
        for (int x = 0; x < size.bmWidth; x += 7)
            differing += !drawnOver(lib, x, y) && GetPixel(memory, x, y) != GetPixel(screen, origin.x + x, origin.y + y);
    // A bitmap can't be deleted while selected into a device context, so the former one goes back
    // first.
    SelectObject(memory, former);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
    return differing;
}

TEST_P(SetupWindow, PaintsTheLibraryBitmapAtItsPlace)
{
    const Library& lib = GetParam();
    HostedPlugin p(lib.file);
    p.fx().FXOpenSetup(p.reserve());
    HWND window = setupWindowOf();
    ASSERT_TRUE(window);
    EXPECT_EQ(pictureDifferences(p, lib, window), 0);

    HBITMAP picture = LoadBitmapA(p.plugin.module, "ModuleBit");
    BITMAP size{};
    GetObjectA(picture, sizeof size, &size);
    DeleteObject(picture);
    EXPECT_EQ(size.bmWidth, lib.bitmapCount == 5 ? 500 : 151);
    EXPECT_EQ(size.bmHeight, lib.bitmapCount == 5 ? 300 : 30);

    // The bitmap resources are 8-bit with full colour tables.
    const char* names[] = {"ModuleBit", "ModuleBit2", "ModuleBit3", "ModuleBit4", "ModuleBit5"};
    for (int i = 0; i < 5; ++i) {
        HRSRC found = FindResourceA(p.plugin.module, names[i], reinterpret_cast<LPCSTR>(RT_BITMAP));
        // This works in both directions: a one-bitmap library must also lack ModuleBit2 to
        // ModuleBit5.
        ASSERT_EQ(found != nullptr, i < lib.bitmapCount) << names[i];
        if (!found)
            continue;
        // A bitmap resource begins directly with its info header, without the file header a .bmp
        // file has.
        const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(p.plugin.module, found)));
        EXPECT_EQ(header->biBitCount, 8);
        // The sum is a header of 40 bytes, 256 colours of 4 bytes and one byte per pixel. It is a
        // lower bound because rows are padded to 4 bytes: a row of 151 pixels takes 152. The
        // height may be negative for top-down rows, hence the absolute value.
        EXPECT_GE(SizeofResource(p.plugin.module, found), 40 + 1024 + header->biWidth * std::abs(header->biHeight));
    }
}

TEST_P(SetupWindow, ChangingThePaletteWithAndWithoutAWindow)
{
    HostedPlugin p(GetParam().file);
    // LOGPALETTE declares room for one entry, so the 15 that follow it in memory make up the 16
    // announced in palNumEntries.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[15];
    } colours{};
    colours.head.palVersion = 0x300;
    colours.head.palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
        (&colours.head.palPalEntry[0])[i] = PALETTEENTRY{BYTE(i * 16), BYTE(255 - i * 16), 128, 0};
    p.info.logPalette = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&colours));
    // At this point no setup window has been opened, so the call must cope with having nothing to
    // repaint.
    p.fx().FXChangePalette();
    const int slot = p.reserve();
    p.fx().FXOpenSetup(slot);
    HWND window = setupWindowOf();
    p.host.clear();
    p.fx().FXChangePalette();
    EXPECT_EQ(pictureDifferences(p, GetParam(), window), 0) << "the picture was made again";
    // This also leaves info without a pointer to colours by the time p is destroyed, which happens
    // after colours because p was declared first.
    p.info.logPalette = 0;  // the host took its palette away
    p.fx().FXChangePalette();
    EXPECT_EQ(pictureDifferences(p, GetParam(), window), 0);
    EXPECT_TRUE(p.host.received.empty());
}

}  // namespace

namespace {

// Passing the last window found continues the search behind it. Windows of the same class in other
// processes are passed over, so another host running at the same time doesn't disturb the count.
int paletteWindows()
{
    int count = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, "FX32PALETTE", nullptr); w;
         w = FindWindowExA(nullptr, w, "FX32PALETTE", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        count += process == GetCurrentProcessId();
    }
    return count;
}

// Everything FXInit makes, FXShutDown gives back: the process holds as many
// GDI objects after many cycles as before, also when FXInit comes twice.
TEST_P(SetupWindow, InitAndShutDownCyclesLeaveNoObjectBehind)
{
    fxrack::Plugin plugin;
    std::string why;
    ASSERT_TRUE(plugin.load(pluginPath(GetParam().file), &why)) << why;
    plugin.fx.FXShutDown();  // before any FXInit: nothing to release
    plugin.fx.FXChangePalette();
    plugin.fx.FXOpenSetup(0);
    plugin.fx.FXCloseSetup();
    EXPECT_EQ(setupWindowOf(), nullptr);

    RecordingHost host;
    FXHostInfo info = fxrack::defaultHostInfo(44100);
    info.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.window));
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[63];
    } colours{};
    colours.head.palVersion = 0x300;
    colours.head.palNumEntries = 64;
    info.logPalette = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&colours));
    auto cycle = [&] {
        plugin.fx.FXInit(&info);
        plugin.fx.FXInit(&info);
        EXPECT_EQ(paletteWindows(), 1);
        plugin.fx.FXGetNextParams();
        plugin.fx.FXOpenSetup(info.slot);
        UpdateWindow(setupWindowOf());
        plugin.fx.FXChangePalette();
        plugin.fx.FXOpenSetup(info.slot);
        RedrawWindow(setupWindowOf(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        plugin.fx.FXCloseSetup();
        plugin.fx.FXShutDown();
        EXPECT_EQ(paletteWindows(), 0);
    };
    cycle();  // the first cycle may leave the system's own caches filled
    pumpMessages();
    const long before = gdiObjectCount();
    if (before < 0)
        GTEST_SKIP() << "no count of GDI objects on this system";
    for (int i = 0; i < 40; ++i)
        cycle();
    pumpMessages();
    const long after = gdiObjectCount();
    std::printf("GDI objects before %ld, after 40 cycles %ld\n", before, after);
    EXPECT_EQ(after, before);
}

// The file name becomes the last part of the test's name; GoogleTest accepts just letters, digits
// and underscores there, so a new row's file name must keep to them.
INSTANTIATE_TEST_SUITE_P(Libraries, SetupWindow, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
