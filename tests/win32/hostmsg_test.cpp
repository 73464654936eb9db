// The notifications a plug-in sends its host around the setup window, in
// every library that is built.
#include "recordinghost.h"

namespace {

using Names = std::vector<std::string>;

// One row per library; file is both the name pluginBuilt looks for and the name HostedPlugin
// loads.
struct Library {
    const char* file;
    bool accelAfterShowing;  // the saturation panel tells the host once it is on screen
};

const Library libraries[] = {{"PELKO", false}, {"LUMBARON", false}, {"TALVEN", false}, {"VIREL", true}};

struct HostMessages : ::testing::TestWithParam<Library> {
    // A skip raised here ends the test before its body runs, so a library that was not built is
    // reported as skipped and not as a failed load.
    void SetUp() override
    {
        if (!pluginBuilt(GetParam().file))
            GTEST_SKIP() << GetParam().file << " is not built";
    }
};

// Makes every "FX32MODULE" window fail to be created while it lives.
struct FailingSetupWindows {
    // Windows calls this hook before a window's creation completes. A nonzero answer to
    // HCBT_CREATEWND makes CreateWindowEx return null, which is how the library sees its setup
    // window fail.
    static LRESULT CALLBACK refuse(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_CREATEWND) {
            char name[32] = "";
            GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
            if (std::string(name) == "FX32MODULE")
                return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // The hook covers just the current thread, so windows made by other threads are not affected.
    // It is live from construction, and the destructor has to remove it before a later open can
    // succeed.
    HHOOK hook = SetWindowsHookExA(WH_CBT, refuse, nullptr, GetCurrentThreadId());
    ~FailingSetupWindows() { UnhookWindowsHookEx(hook); }
};

TEST_P(HostMessages, OneToggleAccelPerOpenAndPerCloseAndNoneWithoutAWindow)
{
    HostedPlugin p(GetParam().file);
    const int a = p.reserve(), b = p.reserve();
    EXPECT_TRUE(p.host.received.empty()) << "FXInit and reserving send nothing";
    p.fx().FXCloseSetup();
    EXPECT_TRUE(p.host.received.empty()) << "closing with nothing open";
    p.fx().FXOpenSetup(a);
    EXPECT_EQ(p.host.names(), Names{"OrlToggleAccel"});
    p.host.clear();
    // Window a is still open here, so this one call sends two notices: one for closing a and one
    // for opening b.
    p.fx().FXOpenSetup(b);
    EXPECT_EQ(p.host.names(), (Names{"OrlToggleAccel", "OrlToggleAccel"})) << "close, then open";
    p.host.clear();
    {
        FailingSetupWindows failing;
        // The window of b is closed first, which sends one notice, and then creation is refused.
        // The second attempt below starts with nothing open, so it sends none at all.
        p.fx().FXOpenSetup(a);
        EXPECT_EQ(p.host.names(), Names{"OrlToggleAccel"}) << "only the close of the window that was open";
        EXPECT_EQ(setupWindowOf(), nullptr);
        p.host.clear();
        p.fx().FXOpenSetup(b);
        EXPECT_TRUE(p.host.received.empty()) << "a failed open sends nothing";
    }
    // The refused opens must leave no trace of a half-open window, or this close would send a
    // notice.
    p.fx().FXCloseSetup();
    EXPECT_TRUE(p.host.received.empty());
    p.fx().FXOpenSetup(b);
    p.fx().FXCloseSetup();
    EXPECT_EQ(p.host.names(), (Names{"OrlToggleAccel", "OrlToggleAccel"}));
    p.host.clear();
    p.fx().FXShutDown();
    // FXShutDown has already run, so this keeps the HostedPlugin destructor from calling
    // FXCloseSetup and FXShutDown again.
    p.ready = false;
    EXPECT_TRUE(p.host.received.empty()) << "FXShutDown sends nothing";
}

// Opening: built and told, then shown; the panel shows first. Closing: the
// position is stored, then the host told; the panel tells first, so a host
// that moves the window in answer moves where it reopens.
TEST_P(HostMessages, ToggleAccelComesOnEitherSideOfShowingAndStoring)
{
    const bool afterShowing = GetParam().accelAfterShowing;
    HostedPlugin p(GetParam().file);
    const int slot = p.reserve();
    p.fx().FXOpenSetup(slot);
    ASSERT_EQ(p.host.received.size(), 1u);
    EXPECT_EQ(p.host.received[0].setupVisible, afterShowing);

    // Runs inside the host's handler while the library is still closing. A library that has
    // already stored its position reopens at 200, 200; one that tells first stores the moved
    // position and reopens at 420, 330.
    p.host.onNotice = [](const Notice&) {
        if (HWND window = setupWindowOf())
            SetWindowPos(window, nullptr, 420, 330, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    };
    p.fx().FXCloseSetup();
    // Removed before reopening, because the notice sent on opening would otherwise move the new
    // window too and hide the difference.
    p.host.onNotice = nullptr;
    p.fx().FXOpenSetup(slot);
    const RECT r = frameOf(setupWindowOf());
    EXPECT_EQ(r.left, afterShowing ? 420 : 200);
    EXPECT_EQ(r.top, afterShowing ? 330 : 200);
}

TEST_P(HostMessages, RightButtonHandsTheFocusToTheHostThenTogglesPlay)
{
    HostedPlugin p(GetParam().file);
    p.fx().FXOpenSetup(p.reserve());
    HWND window = setupWindowOf();
    // Focus is put on the setup window first, so that finding it on the host's edit later proves
    // the library moved it.
    SetFocus(window);
    ASSERT_NE(GetFocus(), p.host.focusTarget);
    p.host.clear();
    SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(p.host.names(), Names{"OrlToggleMTPlay"});
    // The focus was sampled as the notice arrived, so this checks the order of the two steps and
    // not just the final focus.
    EXPECT_EQ(p.host.received[0].focus, p.host.focusTarget);
    EXPECT_TRUE(IsWindow(window));
}

// A window that the host destroyed itself is forgotten: closing it later
// tells nobody and touches no dead handle, and the next open works.
TEST_P(HostMessages, AWindowDestroyedBehindTheLibrarysBackIsForgotten)
{
    HostedPlugin p(GetParam().file);
    const int slot = p.reserve();
    p.fx().FXOpenSetup(slot);
    HWND window = setupWindowOf();
    // Moved away from 200 so that a position wrongly stored later would show up as 260 on
    // reopening.
    SetWindowPos(window, nullptr, 260, 270, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    DestroyWindow(window);
    // Also drops whatever was sent during the destruction itself; the checks below concern the
    // calls made afterwards.
    p.host.clear();
    p.fx().FXChangePalette();
    p.fx().FXCloseSetup();
    EXPECT_TRUE(p.host.received.empty());
    p.fx().FXOpenSetup(slot);
    EXPECT_EQ(p.host.names(), Names{"OrlToggleAccel"});
    EXPECT_EQ(frameOf(setupWindowOf()).left, 200) << "nothing was closed, so nothing was stored";
}

TEST_P(HostMessages, TheThreeUnusedNamesNeverReachTheHost)
{
    HostedPlugin p(GetParam().file);
    const int slot = p.reserve();
    for (int round = 0; round < 3; ++round) {
        p.fx().FXOpenSetup(slot);
        // Looked up again in each round, since FXOpenSetup closes an open window and creates a new
        // one.
        HWND window = setupWindowOf();
        SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        SendMessageA(window, WM_HSCROLL, SB_THUMBTRACK, 0);
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
        p.fx().FXChangePalette();
        p.fx().FXBegProcess(slot);
        p.fx().FXEndProcess(slot);
        pumpMessages();
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), 0);
    }
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(p.host.received.empty());
    for (const Notice& n : p.host.received) {
        EXPECT_NE(n.name, "OrlGetData");
        EXPECT_NE(n.name, "OrlSetMTSamplePos");
        EXPECT_NE(n.name, "OrlSetMTFramePos");
        // A name that still starts with WM_COMMAND is one hostProc could not match to a known
        // message; rfind from position 0 tests just the start of the string.
        EXPECT_EQ(n.name.rfind("WM_COMMAND", 0), std::string::npos) << n.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, HostMessages, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
