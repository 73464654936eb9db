// The ring modulator's and tremolo/autopan's setup windows, driven as a user
// drives them: text typed into a field and the focus moved away, trackbars
// moved, buttons clicked. The host records every notification.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "recordinghost.h"

namespace {

using Names = std::vector<std::string>;
// What one committed edit sends, in this order. The host's list is compared with it whole, so one
// notification more or less fails the test.
const Names editNotices{"OrlSetEDLModify", "OrlReCueMT"};

// One control as the window must create it, written out from the layout and
// not from the plug-in's tables.
struct ExpectedControl {
    int id;
    const char* className;
    const char* text;  // null: not checked (fields show the value)
    DWORD style;       // bits that must be set besides WS_CHILD | WS_VISIBLE
    // Compared in both directions: the fields must have the sunken edge and the other controls
    // must not.
    bool clientEdge;
    int x, y, width, height;
};

constexpr DWORD track = TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP;
constexpr DWORD group = BS_GROUPBOX;
// Each radio button starts a group of its own, so the system does not uncheck its neighbours; the
// window has to, and a later test checks that it does.
constexpr DWORD radio = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;

// In creation order, which the test compares with the window's child order. The fields here have
// no WS_TABSTOP while those of the other table do, and both are checked.
const ExpectedControl pelkoControls[] = {
    {1004, "msctls_trackbar32", "Speed", track, false, 6, 45, 127, 30},
    {1014, "Static", "0", 0, false, 13, 27, 30, 20},
    {1014, "Static", "5000", 0, false, 112, 27, 30, 20},
    {1009, "Edit", nullptr, ES_AUTOHSCROLL, true, 134, 50, 35, 20},
    {1012, "Button", "Ring Mod Freq (Hz)", group, false, 4, 5, 167, 77},
    {1003, "msctls_trackbar32", "Depth", track, false, 179, 45, 130, 30},
    {1016, "Static", "0", 0, false, 187, 27, 30, 20},
    {1016, "Static", "100", 0, false, 286, 27, 30, 20},
    {1010, "Edit", nullptr, ES_AUTOHSCROLL, true, 308, 50, 29, 20},
    {1013, "Button", "Ring Mod Depth (%)", group, false, 172, 5, 167, 77},
    {1020, "msctls_trackbar32", "Speed", track, false, 6, 130, 127, 30},
    {1025, "Static", "0.01", 0, false, 11, 112, 30, 20},
    {1025, "Static", "50", 0, false, 112, 112, 30, 20},
    {1021, "Edit", nullptr, ES_AUTOHSCROLL, true, 133, 135, 37, 20},
    {1023, "Button", "LFO Speed (Hz)", group, false, 4, 90, 167, 77},
    {1019, "msctls_trackbar32", "Depth", track, false, 179, 130, 130, 30},
    {1027, "Static", "0", 0, false, 187, 112, 30, 20},
    {1027, "Static", "100", 0, false, 286, 112, 30, 20},
    {1022, "Edit", nullptr, ES_AUTOHSCROLL, true, 308, 135, 29, 20},
    {1024, "Button", "LFO Depth (%)", group, false, 172, 90, 167, 77},
    {1018, "Button", "Bypass", BS_AUTOCHECKBOX | WS_TABSTOP, false, 175, 175, 65, 24},
    {1007, "Button", "Close", BS_PUSHBUTTON | WS_TABSTOP, false, 260, 175, 80, 24},
};

// The first three buttons choose one value and 1005 and 1006 another. Trackbars, fields, the
// bypass box and Close have the same identifiers as in the other window, so the helpers serve
// both.
const ExpectedControl lumbaronControls[] = {
    {1000, "Button", "Sine", radio, false, 10, 20, 105, 20},
    {1001, "Button", "Triangle", radio, false, 10, 40, 105, 20},
    {1002, "Button", "Square", radio, false, 10, 60, 105, 20},
    {1008, "Button", "Modulation Function", group, false, 4, 5, 137, 77},
    {1005, "Button", "Tremolo", radio, false, 10, 105, 105, 20},
    {1006, "Button", "Autopan", radio, false, 10, 130, 105, 20},
    {1011, "Button", "Modulation Mode", group, false, 4, 85, 137, 77},
    {1004, "msctls_trackbar32", "Speed", track, false, 150, 45, 155, 30},
    {1014, "Static", "0.01", 0, false, 153, 27, 30, 20},
    {1014, "Static", "20", 0, false, 285, 27, 30, 20},
    {1009, "Edit", nullptr, WS_TABSTOP | ES_AUTOHSCROLL, true, 304, 50, 35, 20},
    {1012, "Button", "Modulation Speed (Hz)", group, false, 145, 5, 195, 77},
    {1003, "msctls_trackbar32", "Depth", track, false, 150, 125, 155, 30},
    {1016, "Static", "0", 0, false, 159, 107, 30, 20},
    {1016, "Static", "100", 0, false, 281, 107, 30, 20},
    {1010, "Edit", nullptr, WS_TABSTOP | ES_AUTOHSCROLL, true, 304, 130, 35, 20},
    {1013, "Button", "Modulation Depth/Width (%)", group, false, 145, 85, 195, 77},
    {1018, "Button", "Bypass", BS_AUTOCHECKBOX | WS_TABSTOP, false, 175, 170, 65, 24},
    {1007, "Button", "Close", BS_PUSHBUTTON | WS_TABSTOP, false, 260, 170, 80, 24},
};

// Where each parameter sits in the slot's record, to read it back through
// the block the host would store.
struct RecordField {
    const char* name;
    int offset;
    int width;
};

// Ties a plug-in's name to its table of expected controls. Tests compare the addresses of the two
// instances below to tell which plug-in is open, so the instances must not be copied.
struct Library {
    const char* file;
    const ExpectedControl* controls;
    size_t controlCount;
    uint32_t recordSize;
};
const Library pelko{"PELKO", pelkoControls, std::size(pelkoControls), 10};
const Library lumbaron{"LUMBARON", lumbaronControls, std::size(lumbaronControls), 8};

// Unlike a fixture that loads its plug-in in SetUp, this one does so in open(), since one test may
// go through both libraries. The helpers need an open window first.
struct EffectWindow : ::testing::Test {
    // Without a record, the window shows the values a newly reserved slot has. With one, the
    // record goes through a block, which is the way to bring in values that the controls cannot
    // produce.
    void open(const Library& library, const std::vector<uint8_t>* record = nullptr)
    {
        // Remembered so that loops over mixed cases open a window only when the library changes.
        lib = &library;
        // The assignment also destroys the plug-in of an earlier call, so its slot and window
        // handle are no longer to be used.
        p = std::make_unique<HostedPlugin>(library.file);
        slot = p->reserve();
        if (record) {
            std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
            // The plug-in fills the block first, so only the bytes of slot 0's record, from 208
            // on, are replaced.
            p->fx().FXSendParams(block.data());
            std::memcpy(&block[208], record->data(), record->size());
            p->fx().FXResetParams(-1);
            p->fx().FXReceiveParams(block.data(), 0);
        }
        p->fx().FXOpenSetup(slot);
        window = setupWindowOf();
        ASSERT_TRUE(window);
        // Drops what was recorded during opening, so the expected names start with the test's own
        // action.
        p->host.clear();
    }
    HWND item(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const
    {
        char buffer[64] = "";
        GetWindowTextA(item(id), buffer, sizeof buffer);
        return buffer;
    }
    int position(int trackbarId) const { return static_cast<int>(SendMessageA(item(trackbarId), TBM_GETPOS, 0, 0)); }
    // The stored value as the host would receive it in the block.
    int stored(int offset, int width = 2) const
    {
        std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
        p->fx().FXSendParams(block.data());
        const uint8_t* field = &block[208 + offset];
        // Two-byte fields are stored low byte first: 0xe8, 0x03 is 0x03e8, or 1000. The radio
        // choices take one byte each and are read with width 1.
        return width == 1 ? field[0] : static_cast<int16_t>(field[0] | field[1] << 8);
    }
    void typeAndLeave(int editId, const char* typed)
    {
        SetFocus(item(editId));
        SetWindowTextA(item(editId), typed);
        // Moving the focus to the bypass box is what makes the field commit. Both windows have
        // this control, and receiving the focus does not toggle it.
        SetFocus(item(1018));
    }
    // Setting the position by message does not notify the parent, so the scroll message a drag
    // would cause is sent by hand. It is a single message, so tests can expect exactly one pair of
    // notifications.
    void moveTrackbar(int trackbarId, int to)
    {
        SendMessageA(item(trackbarId), TBM_SETPOS, TRUE, to);
        SendMessageA(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, to),
                     reinterpret_cast<LPARAM>(item(trackbarId)));
    }
    const Library* lib = nullptr;
    std::unique_ptr<HostedPlugin> p;
    int slot = -1;
    HWND window = nullptr;
};

TEST_F(EffectWindow, EveryControlIsMadeInOrderWithItsClassTextStyleAndPlace)
{
    for (const Library* library : {&pelko, &lumbaron}) {
        open(*library);
        HWND control = GetWindow(window, GW_CHILD);
        // The loop goes by the table and steps through the children beside it, so a missing
        // control ends the test at its row and a surplus one is left over for the check after the
        // loop.
        for (size_t i = 0; i < library->controlCount; ++i, control = GetWindow(control, GW_HWNDNEXT)) {
            const ExpectedControl& e = library->controls[i];
            SCOPED_TRACE(std::string(library->file) + " control " + std::to_string(i) + " id " +
                         std::to_string(e.id));
            ASSERT_TRUE(control);
            char className[64] = "";
            GetClassNameA(control, className, sizeof className);
            // Window class names do not depend on case, so the comparison must not either.
            EXPECT_EQ(_stricmp(className, e.className), 0) << className;
            EXPECT_EQ(GetDlgCtrlID(control), e.id);
            if (e.text) {
                char text[64] = "";
                GetWindowTextA(control, text, sizeof text);
                EXPECT_STREQ(text, e.text);
            }
            // A radio button's check mark takes its tab stop with it.
            const DWORD checked = e.style == radio && IsDlgButtonChecked(window, e.id) != BST_CHECKED ? WS_TABSTOP : 0;
            // Puts the tab stop back for unchecked radio buttons, so that the comparison below
            // sees the style they were created with.
            const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) | checked;
            // Only the listed bits are required, as the system and the controls may set others.
            EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | e.style), WS_CHILD | WS_VISIBLE | e.style);
            // The check above cannot notice a tab stop that should not be there, so for the fields
            // this bit is compared in both directions.
            if (std::strcmp(e.className, "Edit") == 0)
                EXPECT_EQ(style & WS_TABSTOP, e.style & WS_TABSTOP) << "tab stop";
            const DWORD ex = static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE));
            EXPECT_EQ((ex & WS_EX_CLIENTEDGE) != 0, e.clientEdge);
            RECT r;
            GetWindowRect(control, &r);
            // Turns screen coordinates into those of the window's client area, in which the table
            // is written. A RECT is converted as two points, its corners.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, e.x);
            EXPECT_EQ(r.top, e.y);
            EXPECT_EQ(r.right - r.left, e.width);
            EXPECT_EQ(r.bottom - r.top, e.height);
            if (std::strcmp(e.className, "msctls_trackbar32") != 0)  // trackbars keep no font to answer with
                EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)),
                          GetStockObject(DEFAULT_GUI_FONT));
        }
        EXPECT_FALSE(control) << "more controls than expected";
    }
}

// The page's sliders step as these do: a line of 1 and a page of a fifth of
// the range, the system's own.
TEST_F(EffectWindow, TrackbarsAndFieldsOpenWithRangesTicksStepsLimitsAndTexts)
{
    // The page is a fifth of the range, cut to a whole number: 5000 / 5 is 1000, (5000 - 1) / 5
    // gives 999 and (2000 - 1) / 5 gives 399. Speeds with decimals are stored in hundredths, so
    // 500 shows as "5.00"; percentages are stored in tenths, so 250 shows as "25".
    const struct {
        const Library* library;
        int trackbar, field, minimum, maximum, ticks, page, limit;
        const char* shown;
    } cases[] = {
        {&pelko, 1004, 1009, 0, 5000, 11, 1000, 4, "500"},    {&pelko, 1003, 1010, 0, 1000, 11, 200, 3, "25"},
        {&pelko, 1020, 1021, 1, 5000, 11, 999, 5, "5.00"},    {&pelko, 1019, 1022, 0, 1000, 11, 200, 3, "0"},
        {&lumbaron, 1004, 1009, 1, 2000, 11, 399, 5, "10.00"}, {&lumbaron, 1003, 1010, 0, 1000, 11, 200, 3, "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library->file) + " trackbar " + std::to_string(c.trackbar));
        // The rows are grouped by library, so each window is opened once and its cases share it.
        if (lib != c.library)
            open(*c.library);
        HWND trackbar = item(c.trackbar);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0), c.minimum);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0), c.maximum);
        // A tick every tenth of the range: both ends and nine between.
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0), c.ticks);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETLINESIZE, 0, 0), 1);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETPAGESIZE, 0, 0), c.page);
        EXPECT_EQ(SendMessageA(item(c.field), EM_GETLIMITTEXT, 0, 0), c.limit);
        EXPECT_EQ(text(c.field), c.shown);
    }
}

TEST_F(EffectWindow, LeavingAFieldStoresTheTypedValueShowsItAndTellsTheHostTwice)
{
    // Values are cut and not rounded, both when stored and when shown: "7.5" is stored as 75 and
    // shown as "7". In binary floating point 0.29 x 100 falls just short of 29 and gives 28. Text
    // without a number counts as 0 and is then held to the range, so "abc" becomes 1 where the
    // minimum is 1.
    const struct {
        const Library* library;
        int field, trackbar, offset;
        const char* typed;
        int stored;
        const char* shown;
    } cases[] = {
        {&pelko, 1010, 1003, 2, "7.5", 75, "7"},
        {&pelko, 1021, 1020, 6, "0", 1, "0.01"},
        {&pelko, 1021, 1020, 6, "0.29", 28, "0.28"},
        {&pelko, 1021, 1020, 6, "2.5", 250, "2.50"},
        {&pelko, 1009, 1004, 0, "6000", 5000, "5000"},
        {&pelko, 1009, 1004, 0, "abc", 0, "0"},
        {&pelko, 1021, 1020, 6, "abc", 1, "0.01"},
        {&pelko, 1022, 1019, 8, "55", 550, "55"},
        {&lumbaron, 1009, 1004, 2, "12.5", 1250, "12.50"},
        {&lumbaron, 1009, 1004, 2, "0.29", 28, "0.28"},
        {&lumbaron, 1009, 1004, 2, "25", 2000, "20.00"},
        {&lumbaron, 1009, 1004, 2, "0", 1, "0.01"},
        {&lumbaron, 1010, 1003, 4, "7.5", 75, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library->file) + " field " + std::to_string(c.field) + " \"" + c.typed + '"');
        if (lib != c.library)
            open(*c.library);
        typeAndLeave(c.field, c.typed);
        EXPECT_EQ(stored(c.offset), c.stored);
        EXPECT_EQ(text(c.field), c.shown);
        // A trackbar's position is the stored value itself, without scaling, so one number serves
        // for both.
        EXPECT_EQ(position(c.trackbar), c.stored);
        // One field left makes one pair, also when the value had to be held to the range.
        EXPECT_EQ(p->host.names(), editNotices);
        p->host.clear();
    }
}

// A text set from outside can be longer than what can be typed; it is read
// whole, not cut to the typing limit into another number.
TEST_F(EffectWindow, ATextLongerThanTheTypingLimitIsReadWhole)
{
    open(pelko);
    SetFocus(item(1009));
    // Cut to the field's limit of four characters this would read 2500, a value within the range
    // that would be stored unnoticed. Read whole it is 25000, which is held to 5000.
    SendMessageA(item(1009), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("25000"));
    SetFocus(item(1018));
    EXPECT_EQ(stored(0), 5000);
    EXPECT_EQ(text(1009), "5000");
}

TEST_F(EffectWindow, MovingOneTrackbarRereadsAllOfThemAndRewritesEveryField)
{
    open(pelko);
    // Stored as 28 and shown as "0.28". The move of another trackbar below must leave it so,
    // although all values are read again.
    typeAndLeave(1021, "0.29");
    p->host.clear();
    SetWindowTextA(item(1009), "junk");  // typed but not left: the trackbar read rewrites it
    moveTrackbar(1003, 257);
    // The stored value keeps the tenths that the field does not show: 257 appears as "25".
    EXPECT_EQ(stored(2), 257);
    EXPECT_EQ(text(1010), "25");
    EXPECT_EQ(text(1009), "500");
    EXPECT_EQ(text(1021), "0.28");
    EXPECT_EQ(text(1022), "0");
    // The uncommitted "junk" must not reach the record either; the speed comes from its trackbar,
    // which still stands at 500.
    EXPECT_EQ(stored(0), 500);
    EXPECT_EQ(stored(6), 28);
    EXPECT_EQ(p->host.names(), editNotices);

    open(lumbaron);
    moveTrackbar(1004, 733);
    EXPECT_EQ(stored(2), 733);
    EXPECT_EQ(text(1009), "7.33");
    EXPECT_EQ(p->host.names(), editNotices);
}

TEST_F(EffectWindow, ARadioClickChecksItsButtonAloneAndStoresItsValue)
{
    // A new slot starts with the first button of each set checked.
    open(lumbaron);
    EXPECT_EQ(IsDlgButtonChecked(window, 1000), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, 1005), BST_CHECKED);
    // `set` lists the buttons that exclude one another. The two sets are stored in separate bytes,
    // at offsets 0 and 1, and a click in one is checked against its own byte.
    const struct {
        int button, offset, stored;
        std::vector<int> set;
    } clicks[] = {
        {1001, 0, 1, {1000, 1001, 1002}}, {1002, 0, 2, {1000, 1001, 1002}}, {1000, 0, 0, {1000, 1001, 1002}},
        {1006, 1, 1, {1005, 1006}},       {1005, 1, 0, {1005, 1006}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.button);
        SendMessageA(item(c.button), BM_CLICK, 0, 0);
        for (int id : c.set)
            EXPECT_EQ(IsDlgButtonChecked(window, id), id == c.button ? BST_CHECKED : BST_UNCHECKED) << id;
        EXPECT_EQ(stored(c.offset, 1), c.stored);
        EXPECT_EQ(p->host.names(), editNotices);
        p->host.clear();
    }
}

// Values outside the choices arrive only through a block: the last button of
// each set stands for them.
TEST_F(EffectWindow, AnyOtherStoredChoiceChecksTheLastButtonOfItsSet)
{
    // The first two bytes are choices that no button stands for. The rest are ordinary values:
    // 0x03e8 is speed 1000, 0x01f4 is depth 500, and the bypass is 0.
    const std::vector<uint8_t> record{7, 5, 0xe8, 0x03, 0xf4, 0x01, 0, 0};
    open(lumbaron, &record);
    EXPECT_EQ(IsDlgButtonChecked(window, 1002), BST_CHECKED);
    // BST_UNCHECKED is 0, so the combined states equal it only if both buttons are unchecked.
    EXPECT_EQ(IsDlgButtonChecked(window, 1000) | IsDlgButtonChecked(window, 1001), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, 1006), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, 1005), BST_UNCHECKED);
}

TEST_F(EffectWindow, TheBypassBoxStoresItsStateAndCloseClosesTheWindow)
{
    for (const Library* library : {&pelko, &lumbaron}) {
        SCOPED_TRACE(library->file);
        open(*library);
        // The bypass word lies between the ring and LFO values in one record and after the depth
        // in the other.
        const int offset = library == &pelko ? 4 : 6;
        SendMessageA(item(1018), BM_CLICK, 0, 0);
        EXPECT_EQ(stored(offset), 1);
        EXPECT_EQ(p->host.names(), editNotices);
        p->host.clear();
        SendMessageA(item(1018), BM_CLICK, 0, 0);
        EXPECT_EQ(stored(offset), 0);
        EXPECT_EQ(p->host.names(), editNotices);
        p->host.clear();
        // After this click the window's controls are gone, so nothing below may use item().
        SendMessageA(item(1007), BM_CLICK, 0, 0);
        EXPECT_FALSE(setupWindowOf());
        // Closing sends this one name and no edit pair: it stores nothing.
        EXPECT_EQ(p->host.names(), Names{"OrlToggleAccel"});
    }
}

// The next buffer of the slot is processed with what the window stored.
TEST_F(EffectWindow, AnEditIsHeardFromTheNextBuffer)
{
    open(pelko);
    // The slot opens with a ring depth of 25 percent, so an unchanged buffer shows that the typed
    // 0 was already in use.
    typeAndLeave(1010, "0");  // ring depth 0 leaves the signal as it is
    std::vector<int16_t> samples{1000, -1000, 2000, -2000};
    const auto before = samples;
    // Four 16-bit samples are 8 bytes, which makes two stereo frames.
    p->info.bufferBytes = static_cast<uint32_t>(samples.size() * 2);
    p->info.channels = 2;
    p->info.bytesPerSample = 2;
    p->info.bufferPosition = 12345;
    p->fx().FXProcessBuffer(slot, samples.data());
    EXPECT_EQ(samples, before);
}

}  // namespace
