// The saturation panel as the user sees it: its pixels read back from the
// screen and compared with the face, thumbs, lamps and meter rows composed
// from the library's own bitmaps, and the notifications the host receives
// for each press and drag step.
#include <windows.h>

#include <gdiplus.h>

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "recordinghost.h"

namespace {

// Record order: threshold, drive, bypass, type, meter point, output volume.
using Record = std::array<int16_t, 6>;
constexpr Record defaults{-200, 500, 0, 1, 1, 0};

Record recordOf(HostedPlugin& p, int slot)
{
    std::vector<uint8_t> block(fxrack::blockBufferSize);
    p.fx().FXSendParams(block.data());
    Record r;
    std::memcpy(r.data(), &block[208 + 12 * slot], sizeof r);
    return r;
}

void setRecord(HostedPlugin& p, int slot, const Record& r)
{
    std::vector<uint8_t> block(fxrack::blockBufferSize);
    p.fx().FXSendParams(block.data());
    std::memcpy(&block[208 + 12 * slot], r.data(), sizeof r);
    p.fx().FXReceiveParams(block.data(), 0);
}

void pumpFor(DWORD milliseconds)
{
    const DWORD until = GetTickCount() + milliseconds;
    do {
        pumpMessages();
        Sleep(5);
    } while (GetTickCount() < until);
}

// ---- pictures: 0xRRGGBB pixels, rows from the top

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void paste(const Picture& from, int fromX, int fromY, int w, int h, int x, int y)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                pixels[size_t(y + j) * width + x + i] = from.at(fromX + i, fromY + j);
    }
};

Picture capture(HDC source, int x, int y, int width, int height)
{
    Picture picture{width, height, std::vector<uint32_t>(size_t(width) * height)};
    BITMAPINFO format{};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP dib = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ former = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = p[i] & 0xffffff;
    SelectObject(memory, former);
    DeleteObject(dib);
    DeleteDC(memory);
    return picture;
}

Picture bitmapPicture(HMODULE module, const char* name)
{
    HBITMAP bitmap = LoadBitmapA(module, name);
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ former = SelectObject(memory, bitmap);
    Picture picture = capture(memory, 0, 0, size.bmWidth, size.bmHeight);
    SelectObject(memory, former);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return picture;
}

// The client area as it is on the screen, once Wine has put it there.
Picture onScreen(HWND window)
{
    pumpFor(80);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    Picture picture = capture(screen, origin.x, origin.y, 500, 300);
    ReleaseDC(nullptr, screen);
    return picture;
}

// Empty when equal; else how many pixels differ and where.
std::string differences(const Picture& seen, const Picture& wanted)
{
    int count = 0, left = wanted.width, top = wanted.height, right = -1, bottom = -1;
    for (int y = 0; y < wanted.height; ++y)
        for (int x = 0; x < wanted.width; ++x)
            if (seen.at(x, y) != wanted.at(x, y)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (count == 0)
        return "";
    std::ostringstream out;
    out << count << " pixels differ within x " << left << " … " << right << ", y " << top << " … " << bottom;
    return out.str();
}

// ---- what the panel should show

struct Column {
    int held = -40;  // a row lit on its own, above the run
    int top = -40;   // the run of lit rows from here down to -39
};

struct PanelView {
    std::array<int, 3> thumbTops{131, 131, 81};  // threshold, drive, output
    // tape, tube, meter in, meter out, bypass, power
    std::array<bool, 6> lamps{true, false, true, false, false, true};
    std::array<Column, 2> meter{};
};

constexpr int sliderColumns[] = {149, 199, 429};
constexpr POINT lampCorners[] = {{291, 41}, {291, 71}, {78, 50}, {78, 225}, {291, 143}, {291, 203}};

struct Bitmaps {
    Picture face, thumb, lampOff, lampOn, meterLit;
    explicit Bitmaps(HMODULE m)
        : face(bitmapPicture(m, "ModuleBit")), thumb(bitmapPicture(m, "ModuleBit2")),
          lampOff(bitmapPicture(m, "ModuleBit3")), lampOn(bitmapPicture(m, "ModuleBit4")),
          meterLit(bitmapPicture(m, "ModuleBit5"))
    {
    }

    Picture compose(const PanelView& view) const
    {
        Picture p = face;
        for (int i = 0; i < 3; ++i)
            p.paste(thumb, 0, 0, 22, 38, sliderColumns[i], view.thumbTops[i]);
        for (int i = 0; i < 6; ++i)
            p.paste(view.lamps[i] ? lampOn : lampOff, 0, 0, 15, 15, lampCorners[i].x, lampCorners[i].y);
        for (int channel = 0; channel < 2; ++channel)
            for (int level = 0; level > -40; --level) {
                const Column& c = view.meter[channel];
                if (level == c.held || (c.top > -40 && level <= c.top))
                    p.paste(meterLit, 12 * channel, -5 * level, 12, 5, 48 + 12 * channel, 50 - 5 * level);
            }
        return p;
    }
};

// A panel open for one slot of a library with a recording host, the host
// not processing (no meter timers run unless a test starts them).
struct Panel : ::testing::Test {
    HostedPlugin p{"VIREL"};
    int slot = -1;
    HWND window = nullptr;
    Bitmaps bitmaps{p.plugin.module};

    void SetUp() override
    {
        ASSERT_TRUE(p.ready);
        slot = p.reserve();
    }
    // The slot's panel, opened anew with these values.
    void open(const Record& r = defaults)
    {
        p.fx().FXCloseSetup();
        setRecord(p, slot, r);
        p.info.processMode = 0;
        p.info.bytesPerSample = 2;
        p.fx().FXBegProcess(slot);  // full scale for 16-bit buffers; no timers yet
        p.info.processMode = 1;
        p.fx().FXOpenSetup(slot);
        window = setupWindowOf();
        ASSERT_TRUE(window);
        p.host.clear();
    }
    // Empty once the screen shows `view`, within about a second (a timer's
    // tick, or Wine bringing the window's picture to the screen, may lag).
    std::string shows(const PanelView& view)
    {
        const Picture wanted = bitmaps.compose(view);
        std::string last;
        for (int attempt = 0; attempt < 12; ++attempt)
            if ((last = differences(onScreen(window), wanted)).empty())
                break;
        return last;
    }

    void send(UINT message, WPARAM keys, int x, int y) { SendMessageA(window, message, keys, MAKELPARAM(x, y)); }
    void press(int x, int y) { send(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void dragTo(int x, int y) { send(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
    void release(int x, int y) { send(WM_LBUTTONUP, 0, x, y); }

    // One stereo 16-bit frame at the start of ring entry `entry`.
    void peaks(uint32_t entry, int16_t left, int16_t right)
    {
        int16_t frame[2] = {left, right};
        p.info.bufferBytes = sizeof frame;
        p.info.channels = 2;
        p.info.bytesPerSample = 2;
        p.info.bufferPosition = 2048 * entry;
        p.fx().FXProcessBuffer(slot, frame);
    }
    void listenAt(uint32_t entry)
    {
        p.info.playPosition = 2048 * entry + 1000;
        p.fx().FXChangeSamplePos();
    }
};

std::vector<std::string> edit(bool bypassed)
{
    if (bypassed)
        return {"OrlSetEDLModify"};
    return {"OrlSetEDLModify", "OrlReCueMT"};
}

// ---- painting

TEST_F(Panel, PaintsThumbsAndLampsFromTheSlotsValues)
{
    const struct {
        Record record;
        PanelView view;
    } cases[] = {
        {defaults, {}},
        {{-201, 1000, 1, 2, 2, 100}, {{131, 31, 31}, {false, true, false, true, true, true}}},
        {{0, 0, 0, 1, 2, -300}, {{31, 231, 231}, {true, false, false, true, false, true}}},
        {{-400, 499, 0, 2, 1, -1}, {{231, 131, 81}, {false, true, true, false, false, true}}},
        // Values from a block outside the ranges are drawn at the nearer stop;
        // codes outside the choices light none of their lamps, a bypass other
        // than 0 lights its lamp.
        {{60, -50, 5, 3, 0, 32767}, {{31, 231, 31}, {false, false, false, false, true, true}}},
    };
    for (const auto& c : cases) {
        open(c.record);
        EXPECT_EQ(shows(c.view), "") << c.record[0] << " " << c.record[1] << " " << c.record[5];
    }
}

// ---- sliders

struct DragStep {
    int y;
    Record after;
    std::array<int, 3> thumbTops;
};

struct DragCase {
    const char* label;
    Record before;
    int slider;  // 0 threshold, 1 drive, 2 output
    int pressY;
    std::vector<DragStep> steps;
};

TEST_F(Panel, DraggingAThumbStepsItsValueByThePixelsMoved)
{
    const DragCase cases[] = {
        {"threshold from the top stop, 40 down in four steps", {0, 500, 0, 1, 1, 0}, 0, 40,
         {{50, {-20, 500, 0, 1, 1, 0}, {41, 131, 81}},
          {60, {-40, 500, 0, 1, 1, 0}, {51, 131, 81}},
          {70, {-60, 500, 0, 1, 1, 0}, {61, 131, 81}},
          {80, {-80, 500, 0, 1, 1, 0}, {71, 131, 81}}}},
        {"drive beyond both stops", {-200, 500, 0, 1, 1, 0}, 1, 140,
         {{-400, {-200, 1000, 0, 1, 1, 0}, {131, 31, 81}},
          {2000, {-200, 0, 0, 1, 1, 0}, {131, 231, 81}}}},
        {"output from the bottom stop to the top in one step", {-200, 500, 0, 1, 1, -300}, 2, 268,
         {{31, {-200, 500, 0, 1, 1, 100}, {131, 131, 31}}}},
        {"an odd threshold moves on by whole pixels", {-201, 500, 0, 1, 1, 0}, 0, 132,
         {{133, {-203, 500, 0, 1, 1, 0}, {132, 131, 81}}}},
        // Stored above the range: drawn and hit at the top stop; the first step
        // brings the value in, wherever it moves.
        {"threshold stored above the range", {60, 500, 0, 1, 1, 0}, 0, 35,
         {{45, {0, 500, 0, 1, 1, 0}, {31, 131, 81}},
          {55, {-20, 500, 0, 1, 1, 0}, {41, 131, 81}}}},
        {"drive stored below the range", {-200, -50, 0, 1, 1, 0}, 1, 240,
         {{230, {-200, 0, 0, 1, 1, 0}, {131, 231, 81}}}},
        {"bypassed output", {-200, 500, 1, 1, 1, 0}, 2, 100,
         {{90, {-200, 500, 1, 1, 1, 20}, {131, 131, 71}},
          {90, {-200, 500, 1, 1, 1, 20}, {131, 131, 71}}}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.label);
        open(c.before);
        const int x = sliderColumns[c.slider] + 11;
        // The cursor waits at the press point, inside the column it is
        // confined to: it does not move while the messages stand in for it.
        POINT cursor{x, c.pressY};
        ClientToScreen(window, &cursor);
        SetCursorPos(cursor.x, cursor.y);
        pumpFor(50);
        press(x, c.pressY);
        EXPECT_TRUE(p.host.received.empty());
        std::vector<std::string> expected;
        PanelView view;
        view.lamps[4] = c.before[2] != 0;
        for (const DragStep& step : c.steps) {
            dragTo(x, step.y);
            const std::vector<std::string> one = edit(c.before[2] != 0);
            expected.insert(expected.end(), one.begin(), one.end());
            EXPECT_EQ(recordOf(p, slot), step.after) << "at y " << step.y;
            view.thumbTops = step.thumbTops;
            EXPECT_EQ(shows(view), "") << "at y " << step.y;
        }
        release(x, c.steps.back().y);
        EXPECT_EQ(p.host.names(), expected);
        dragTo(x, 250);  // after the release a move changes nothing
        EXPECT_EQ(recordOf(p, slot), c.steps.back().after);
        EXPECT_EQ(p.host.names(), expected);
    }
}

TEST_F(Panel, AThumbPressConfinesTheCursorToItsColumnUntilTheRelease)
{
    open();
    RECT free;
    GetClipCursor(&free);
    press(210, 150);  // the drive thumb at 131
    POINT corner{199, 31}, opposite{199 + 22, 269};
    ClientToScreen(window, &corner);
    ClientToScreen(window, &opposite);
    RECT confined;
    GetClipCursor(&confined);
    EXPECT_EQ(confined.left, corner.x);
    EXPECT_EQ(confined.top, corner.y);
    EXPECT_EQ(confined.right, opposite.x);
    EXPECT_EQ(confined.bottom, opposite.y);
    const POINT tries[] = {{corner.x - 50, corner.y - 50}, {opposite.x + 50, opposite.y + 80}, {corner.x + 5, corner.y + 100}};
    for (const POINT& t : tries) {
        SetCursorPos(t.x, t.y);
        POINT at;
        GetCursorPos(&at);
        EXPECT_TRUE(at.x >= confined.left && at.x < confined.right && at.y >= confined.top && at.y < confined.bottom)
            << at.x << ", " << at.y;
    }
    release(210, 150);
    RECT after;
    GetClipCursor(&after);
    EXPECT_TRUE(EqualRect(&after, &free));
    EXPECT_EQ(GetCapture(), nullptr);
}

// ---- lamps

TEST_F(Panel, LampPressesStoreTheirValueAndTellTheHost)
{
    const struct {
        const char* label;
        Record before;
        POINT at;
        Record after;
        std::vector<std::string> notices;
        std::array<bool, 6> lamps;
    } cases[] = {
        {"tube", defaults, {300, 80}, {-200, 500, 0, 2, 1, 0}, edit(false), {false, true, true, false, false, true}},
        {"tape, bypassed", {-200, 500, 1, 2, 1, 0}, {350, 40}, {-200, 500, 1, 1, 1, 0}, edit(true),
         {true, false, true, false, true, true}},
        {"meter out", defaults, {94, 249}, {-200, 500, 0, 1, 2, 0}, edit(false), {true, false, false, true, false, true}},
        {"meter in, bypassed", {-200, 500, 1, 1, 2, 0}, {77, 49}, {-200, 500, 1, 1, 1, 0}, edit(true),
         {true, false, true, false, true, true}},
        {"bypass on", defaults, {365, 159}, {-200, 500, 1, 1, 1, 0}, edit(false), {true, false, true, false, true, true}},
        {"bypass off", {-200, 500, 1, 1, 1, 0}, {290, 142}, defaults, edit(false), {true, false, true, false, false, true}},
        {"bypass stored as 5 goes off", {-200, 500, 5, 1, 1, 0}, {300, 150}, defaults, edit(false),
         {true, false, true, false, false, true}},
        {"a type from a block that is neither", {-200, 500, 0, 3, 1, 0}, {300, 50}, defaults, edit(false),
         {true, false, true, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open(c.before);
        press(c.at.x, c.at.y);
        release(c.at.x, c.at.y);
        EXPECT_EQ(recordOf(p, slot), c.after);
        EXPECT_EQ(p.host.names(), c.notices);
        PanelView view;
        view.lamps = c.lamps;
        EXPECT_EQ(shows(view), "");
        EXPECT_TRUE(IsWindow(window));
    }
}

// The power lamp goes dark while held and closes the window at the release,
// wherever the button comes up (real input: the capture brings the release).
TEST_F(Panel, PowerClosesTheWindowAtTheReleaseAnywhere)
{
    open();
    POINT lamp{298, 210};
    ClientToScreen(window, &lamp);
    SetCursorPos(lamp.x, lamp.y);
    pumpFor(50);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    PanelView view;
    view.lamps[5] = false;
    EXPECT_EQ(shows(view), "");
    EXPECT_TRUE(IsWindow(window));
    SetCursorPos(lamp.x + 600, lamp.y + 400);
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    pumpFor(50);
    EXPECT_TRUE(IsWindow(window));
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    pumpFor(100);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(p.host.names(), std::vector<std::string>{"OrlToggleAccel"});
    EXPECT_EQ(GetCapture(), nullptr);
}

// A press that hits nothing the panel acts on starts the system's move loop,
// which returns only at the release: a second thread moves and lets go.
TEST_F(Panel, PressesThatActOnNothingDragTheWindowAndSendNothing)
{
    const struct {
        const char* label;
        Record record;
        POINT at;
    } cases[] = {
        {"the selected type lamp", defaults, {300, 50}},
        {"the selected meter lamp", defaults, {85, 60}},
        {"a slider track away from its thumb", defaults, {160, 240}},
        {"the empty face", defaults, {20, 290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open(c.record);
        const RECT before = frameOf(window);
        POINT at = c.at;
        ClientToScreen(window, &at);
        SetCursorPos(at.x, at.y);
        pumpFor(50);
        std::thread mover([&] {
            Sleep(250);
            SetCursorPos(at.x + 15, at.y + 10);
            mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
            Sleep(150);
            SetCursorPos(at.x + 30, at.y + 20);
            mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
            Sleep(150);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        });
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        pumpFor(900);
        mover.join();
        pumpFor(50);
        const RECT after = frameOf(window);
        EXPECT_EQ(after.left - before.left, 30);
        EXPECT_EQ(after.top - before.top, 20);
        EXPECT_TRUE(p.host.received.empty());
        EXPECT_EQ(recordOf(p, slot), c.record);
        p.fx().FXCloseSetup();
    }
}

// ---- the meter, one tick at a time

int16_t sampleAt(int level)
{
    // the middle of the level's decibel
    return level <= -40 ? 0 : static_cast<int16_t>(32768 * std::pow(10.0, (level - 0.5) / 20) - 1);
}

struct MeterStep {
    UINT_PTR timer;      // 1019 meter tick, 1020 peak-hold tick
    int16_t left, right; // the peaks the tick reads
    Column shownLeft, shownRight;
};

TEST_F(Panel, MeterTicksRedrawTheRowsThatChange)
{
    const struct {
        const char* label;
        std::vector<MeterStep> steps;
    } cases[] = {
        {"falling from the held peak keeps its row",
         {{1019, sampleAt(-10), sampleAt(-10), {-40, -10}, {-40, -10}},
          {1019, sampleAt(-15), sampleAt(-10), {-10, -15}, {-40, -10}}}},
        {"falling below an earlier peak leaves the peak's row as it was",
         {{1019, sampleAt(-5), sampleAt(-40), {-40, -5}, {}},
          {1019, sampleAt(-10), sampleAt(-40), {-5, -10}, {}},
          {1019, sampleAt(-15), sampleAt(-40), {-5, -15}, {}}}},
        {"the peak-hold tick puts the peaks out; lower levels then keep no peak row",
         {{1019, sampleAt(-5), sampleAt(-3), {-40, -5}, {-40, -3}},
          {1019, sampleAt(-15), sampleAt(-3), {-5, -15}, {-40, -3}},
          {1020, 0, 0, {-40, -15}, {-40, -3}},
          {1019, sampleAt(-20), sampleAt(-8), {-40, -20}, {-40, -8}}}},
        {"a tenth of full scale lights -19", {{1019, 3276, 327, {-40, -19}, {-40, -39}}}},
        {"326 lights nothing; above 0 dB lights the whole column", {{1019, 326, -32768, {}, {-40, 0}}}},
        {"rising from the shown level, then silence",
         {{1019, sampleAt(-30), sampleAt(-1), {-40, -30}, {-40, -1}},
          {1019, sampleAt(-2), sampleAt(0), {-40, -2}, {-40, 0}},
          {1019, 0, 0, {-2, -40}, {0, -40}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open();
        uint32_t entry = 10;
        for (const MeterStep& step : c.steps) {
            if (step.timer == 1019) {
                peaks(++entry, step.left, step.right);
                listenAt(entry);
            }
            SendMessageA(window, WM_TIMER, step.timer, 0);
            PanelView view;
            view.meter = {step.shownLeft, step.shownRight};
            EXPECT_EQ(shows(view), "") << "after entry " << entry;
        }
        EXPECT_TRUE(p.host.received.empty());
    }
}

// A repaint blanks the meter; the next tick relights each column whole.
TEST_F(Panel, ARepaintBlanksTheMeterAndTheNextTickRelightsIt)
{
    open();
    peaks(3, sampleAt(-12), sampleAt(-6));
    listenAt(3);
    SendMessageA(window, WM_TIMER, 1019, 0);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(shows({}), "");
    SendMessageA(window, WM_TIMER, 1019, 0);
    PanelView view;
    view.meter = {Column{-12, -12}, Column{-6, -6}};
    EXPECT_EQ(shows(view), "");
}

// Another slot's processing ends: its rings are emptied, the panel's slot
// keeps its own, and the blanked meter relights whole at the next tick.
TEST_F(Panel, TheEndOfAnotherSlotsProcessingBlanksTheMeterOnly)
{
    open();
    const int other = p.reserve();
    peaks(3, sampleAt(-6), sampleAt(-6));
    listenAt(3);
    SendMessageA(window, WM_TIMER, 1019, 0);
    PanelView lit;
    lit.meter = {Column{-6, -6}, Column{-6, -6}};
    EXPECT_EQ(shows(lit), "");
    p.fx().FXEndProcess(other);
    EXPECT_EQ(shows({}), "");
    SendMessageA(window, WM_TIMER, 1019, 0);
    EXPECT_EQ(shows(lit), "");
}

// ---- the meter with the host processing

TEST_F(Panel, TheMeterRunsOnlyWhileTheHostProcesses)
{
    // Stopped: the panel shows a dark meter and no tick comes.
    open();
    peaks(7, sampleAt(-6), sampleAt(-9));
    listenAt(7);
    pumpFor(300);
    EXPECT_EQ(shows({}), "");

    PanelView playing;
    playing.meter = {Column{-6, -6}, Column{-9, -9}};
    p.fx().FXBegProcess(slot);  // playback starts the ticks
    EXPECT_EQ(shows(playing), "");

    // The end of processing stops them, blanks the meter and empties the
    // slot's rings: the entry reads silent when playback starts again.
    p.fx().FXEndProcess(slot);
    EXPECT_EQ(shows({}), "");
    pumpFor(200);
    EXPECT_EQ(shows({}), "");
    p.fx().FXBegProcess(slot);
    pumpFor(300);
    EXPECT_EQ(shows({}), "");
    peaks(7, sampleAt(-20), 0);
    PanelView quieter;
    quieter.meter = {Column{-20, -20}, Column{}};
    EXPECT_EQ(shows(quieter), "");
    p.fx().FXEndProcess(slot);
}

TEST_F(Panel, OpeningWhileTheHostProcessesStartsTheTicksAndAClosedPanelKeepsTheRings)
{
    // Processing ends with no panel open: the rings keep the peaks.
    p.info.bytesPerSample = 2;
    p.fx().FXBegProcess(slot);
    peaks(4, sampleAt(-3), sampleAt(-13));
    p.fx().FXEndProcess(slot);
    listenAt(4);
    p.fx().FXBegProcess(slot);
    p.fx().FXOpenSetup(slot);
    window = setupWindowOf();
    ASSERT_TRUE(window);
    PanelView view;
    view.meter = {Column{-3, -3}, Column{-13, -13}};
    EXPECT_EQ(shows(view), "");

    // Closed while processing, the panel forgets its held peaks: reopened, a
    // fall from a new level keeps that level's row, not the old peak's.
    p.fx().FXCloseSetup();
    peaks(5, sampleAt(-15), sampleAt(-15));
    listenAt(5);
    p.fx().FXOpenSetup(slot);
    window = setupWindowOf();
    view.meter = {Column{-15, -15}, Column{-15, -15}};
    EXPECT_EQ(shows(view), "");
    peaks(6, sampleAt(-20), sampleAt(-20));
    listenAt(6);
    view.meter = {Column{-15, -20}, Column{-15, -20}};
    EXPECT_EQ(shows(view), "");
    p.fx().FXEndProcess(slot);
}

// The panel's slot loses its rings while the window stays open (a reset of
// the slot, the library shut down): ticks read nothing freed and show nothing.
TEST_F(Panel, TicksAfterTheRingsWentShowNothing)
{
    open();
    peaks(2, sampleAt(-4), sampleAt(-4));
    listenAt(2);
    SendMessageA(window, WM_TIMER, 1019, 0);
    PanelView lit;
    lit.meter = {Column{-4, -4}, Column{-4, -4}};
    EXPECT_EQ(shows(lit), "");

    p.fx().FXResetParams(slot);
    SendMessageA(window, WM_TIMER, 1019, 0);
    PanelView dark;
    dark.meter = {Column{-4, -40}, Column{-4, -40}};  // the fall keeps the peak's row
    EXPECT_EQ(shows(dark), "");
    SendMessageA(window, WM_TIMER, 1020, 0);
    EXPECT_EQ(shows({}), "");

    EXPECT_EQ(p.reserve(), slot);  // new, empty rings
    peaks(2, sampleAt(-4), sampleAt(-4));
    SendMessageA(window, WM_TIMER, 1019, 0);
    EXPECT_EQ(shows(lit), "");

    p.fx().FXShutDown();
    SendMessageA(window, WM_TIMER, 1019, 0);
    SendMessageA(window, WM_TIMER, 1020, 0);
    EXPECT_TRUE(IsWindow(window));
    p.fx().FXCloseSetup();
    EXPECT_FALSE(IsWindow(window));
    p.ready = false;
}

// ---- fxrack's picture of the panel

Picture pngPicture(const std::string& path)
{
    Picture picture;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return picture;
    {
        const std::wstring wide(path.begin(), path.end());
        Gdiplus::Bitmap image(wide.c_str());
        picture.width = int(image.GetWidth());
        picture.height = int(image.GetHeight());
        picture.pixels.resize(size_t(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                Gdiplus::Color c;
                image.GetPixel(x, y, &c);
                picture.pixels[size_t(y) * picture.width + x] = c.GetValue() & 0xffffff;
            }
    }
    Gdiplus::GdiplusShutdown(token);
    return picture;
}

TEST_F(Panel, FxrackShotPicturesThePanelWithItsValues)
{
    ScratchDir dir;
    const std::string png = dir.file("virel.png");
    std::string output;
    ASSERT_EQ(runFxrack({"shot", pluginPath("VIREL"), png, "--slot", "2", "--track", "8", "--set",
                         "satThreshold=-12.5", "--set", "satDrive=80", "--set", "outVolume=3", "--set", "satType=tube",
                         "--set", "meterPoint=output", "--set", "bypass=on"},
                        &output),
              0)
        << output;
    EXPECT_NE(output.find("500 x 300 pixels of \"Ostrik32 1.3 - Output Track 1\""), std::string::npos) << output;
    const Picture shot = pngPicture(png);
    ASSERT_EQ(shot.width, 500);
    ASSERT_EQ(shot.height, 300);
    PanelView view;
    view.thumbTops = {93, 71, 66};
    view.lamps = {false, true, false, true, true, true};
    EXPECT_EQ(differences(shot, bitmaps.compose(view)), "");
}

}  // namespace
