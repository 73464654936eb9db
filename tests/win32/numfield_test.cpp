// The framework's field, trackbar and bypass pieces in a real window, through
// the test plug-in: one hundredths field (1 to 5000, factor 100) with its
// trackbar, a bypass box, no bitmap resources.
#include <windows.h>

#include <commctrl.h>

#include "recordinghost.h"

namespace {

using Names = std::vector<std::string>;
const Names editNotices{"OrlSetEDLModify", "OrlReCueMT"};

constexpr int trackbarId = 1020, editId = 1021, bypassId = 1018;

struct NumberFields : ::testing::Test {
    void SetUp() override
    {
        if (!pluginBuilt("test/TESTFX"))
            GTEST_SKIP() << "TESTFX is not built";
        p = std::make_unique<HostedPlugin>("test/TESTFX");
        slot = p->reserve();
        p->fx().FXOpenSetup(slot);
        window = setupWindowOf();
        ASSERT_TRUE(window);
        edit = GetDlgItem(window, editId);
        trackbar = GetDlgItem(window, trackbarId);
        p->host.clear();
    }
    std::string text(HWND control) const
    {
        char buffer[64] = "";
        GetWindowTextA(control, buffer, sizeof buffer);
        return buffer;
    }
    // Types into the field and moves the focus away, as a user leaving it.
    void typeAndLeave(const char* typed)
    {
        SetFocus(edit);
        SetWindowTextA(edit, typed);
        SetFocus(GetDlgItem(window, bypassId));
    }
    std::unique_ptr<HostedPlugin> p;
    int slot = -1;
    HWND window = nullptr, edit = nullptr, trackbar = nullptr;
};

TEST_F(NumberFields, OpenSetsUpTheTrackbarTheFieldAndTheFont)
{
    EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0), 1);
    EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0), 5000);
    EXPECT_EQ(SendMessageA(trackbar, TBM_GETPOS, 0, 0), 500);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(text(edit), "5.00");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(IsDlgButtonChecked(window, bypassId), BST_UNCHECKED);
    EXPECT_TRUE(p->host.received.empty());
}

TEST_F(NumberFields, LeavingTheFieldStoresTheTypedValueHeldToTheRange)
{
    const struct {
        const char* typed;
        const char* shown;
        int position;
    } cases[] = {
        {"2.5", "2.50", 250}, {"0.29", "0.28", 28}, {"abc", "0.01", 1}, {"99", "50.00", 5000},
        {" 7x", "7.00", 700}, {"0", "0.01", 1},     {"", "0.01", 1},
    };
    for (const auto& c : cases) {
        typeAndLeave(c.typed);
        EXPECT_EQ(text(edit), c.shown) << '"' << c.typed << '"';
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETPOS, 0, 0), c.position) << '"' << c.typed << '"';
        EXPECT_EQ(p->host.names(), editNotices) << "typing sends nothing until the field is left";
        p->host.clear();
    }
    // Leaving it unchanged still writes it back and tells the host.
    SetFocus(edit);
    SetFocus(GetDlgItem(window, bypassId));
    EXPECT_EQ(text(edit), "0.01");
    EXPECT_EQ(p->host.names(), editNotices);
}

TEST_F(NumberFields, MovingTheTrackbarRewritesTheField)
{
    SetFocus(trackbar);
    SendMessageA(trackbar, WM_KEYDOWN, VK_RIGHT, 0);  // the trackbar moves and reports WM_HSCROLL
    EXPECT_EQ(SendMessageA(trackbar, TBM_GETPOS, 0, 0), 501);
    EXPECT_EQ(text(edit), "5.01");
    EXPECT_EQ(p->host.names(), editNotices);
}

TEST_F(NumberFields, TheBypassBoxStoresItsStateAndReopensWithIt)
{
    SendDlgItemMessageA(window, bypassId, BM_CLICK, 0, 0);
    EXPECT_EQ(p->host.names(), editNotices);
    p->fx().FXCloseSetup();
    p->fx().FXOpenSetup(slot);
    EXPECT_EQ(IsDlgButtonChecked(setupWindowOf(), bypassId), BST_CHECKED);
    p->host.clear();
    SendDlgItemMessageA(setupWindowOf(), bypassId, BM_CLICK, 0, 0);
    EXPECT_EQ(p->host.names(), editNotices);
    p->fx().FXOpenSetup(slot);
    EXPECT_EQ(IsDlgButtonChecked(setupWindowOf(), bypassId), BST_UNCHECKED);
}

// The test plug-in has no bitmap resources: its logo stays null and painting
// skips it.
TEST_F(NumberFields, AWindowWithoutItsBitmapStillPaints)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    p->fx().FXChangePalette();
    pumpMessages();
    EXPECT_TRUE(IsWindowVisible(window));
}

}  // namespace
