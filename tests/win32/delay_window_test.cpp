// The delay's setup window through its real controls, with the recording
// host: the 46 controls, their set-up from the slot, the enable rules, the
// field commits, the trackbars and up-downs, and what each edit clears,
// heard in the next buffer.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

#include "recordinghost.h"

namespace {

using Names = std::vector<std::string>;
// The two notifications one committed edit sends, in this order. Tests that expect exactly one
// commit compare the recorded names with this list, and those where one action may commit several
// times use editPairs().
const Names editNotices{"OrlSetEDLModify", "OrlReCueMT"};

using Record = std::array<int16_t, 10>;
// Indexes into Record, so the order here is the order of the 16-bit words in the slot's stored
// record. The enum is unscoped so that a Field can index the array without a cast.
enum Field { delayTime, feedback, eqFreq, eqType, gateThreshold, gateAttack, gateRelease, dryLevel, wetLevel, bypass };
// Stored units differ from shown ones: feedback 250 shows as "25", dry level 100 as "0" dB, wet
// level 94 as "-6" and threshold 0 as "-Inf". The edit texts in controlCases must agree with these
// values.
constexpr Record defaults{500, 250, 1000, 0, 0, 10, 200, 100, 94, 0};

// Control identifiers.
enum : int {
    // Each number here belongs to a single control, so GetDlgItem finds the one that is meant.
    // That does not hold for all captions: 1014 and 1016 are each used twice in controlCases.
    delayBar = 1004, feedBar = 1003, dryBar = 1021, wetBar = 1022, freqBar = 1032, thresholdBar = 1049,
    delayEdit = 1009, feedEdit = 1010, dryEdit = 1029, wetEdit = 1030, freqEdit = 1033, thresholdEdit = 1050,
    attackEdit = 1045, releaseEdit = 1046, attackUpDown = 1043, releaseUpDown = 1044,
    offRadio = 1036, lowpassRadio = 1037, highpassRadio = 1038, bypassBox = 1018,
};

// A run of whole notification pairs, as every handler sends.
bool editPairs(const Names& names)
{
    // An empty list fails too, so an edit that told the host nothing does not pass as zero whole
    // pairs.
    if (names.empty() || names.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < names.size(); i += 2)
        if (names[i] != editNotices[0] || names[i + 1] != editNotices[1])
            return false;
    return true;
}

// Holds one loaded plug-in for each test. A test calls open() with a record, acts on the controls
// through the helpers, then compares stored(), text() and the names the host recorded.
struct DelayWindow : ::testing::Test {
    std::unique_ptr<HostedPlugin> p;
    // Handle of the window that open() last found. It goes stale when the setup window closes, so
    // it must be fetched again after each reopening.
    HWND window = nullptr;

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running as well, so the bodies can use p
        // without checking it.
        if (!pluginBuilt("TALVEN"))
            GTEST_SKIP() << "TALVEN is not built";
        p = std::make_unique<HostedPlugin>("TALVEN");
    }
    // Slot 0 alone in use with `r`, as a project opens, and its window open.
    void open(const Record& r = defaults)
    {
        // Tests call open() repeatedly, once for each case in some loops, so a window left from
        // the last call is closed before the slot under it is replaced.
        p->fx().FXCloseSetup();
        std::vector<uint8_t> block(fxrack::blockBufferSize);
        p->fx().FXResetParams(-1);
        p->reserve();
        // Lets the plug-in write the block itself, so that everything outside the record is as it
        // would write it and only the record has to be patched.
        p->fx().FXSendParams(block.data());
        // The records start at byte 208 and take 20 bytes each, ten 16-bit words, so this
        // overwrites slot 0 alone; slot 1 would begin at 228.
        std::memcpy(&block[208], r.data(), sizeof r);
        // Drops the slot reserved above, so that the values the window shows must have come in
        // through the block.
        p->fx().FXResetParams(-1);
        p->fx().FXReceiveParams(block.data(), 0);
        p->fx().FXOpenSetup(0);
        window = setupWindowOf();
        // A fatal assertion returns from the function it stands in, which is why open() has to
        // return void.
        ASSERT_TRUE(window);
        // Forgets what was recorded while opening, so that a test's expected names count from its
        // own first action.
        p->host.clear();
    }
    // Asks the plug-in for a new block on each call and copies slot 0's record out of it. The
    // result is therefore what the host would save and not what the controls show, so a test can
    // check the two against each other.
    Record stored() const
    {
        std::vector<uint8_t> block(fxrack::blockBufferSize);
        p->fx().FXSendParams(block.data());
        Record r;
        std::memcpy(r.data(), &block[208], sizeof r);
        return r;
    }
    HWND item(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const
    {
        // Starts as an empty string, so a control that yields no text reads as "". Texts are cut
        // at 63 characters, far beyond what these controls show.
        char buffer[64] = "";
        GetWindowTextA(item(id), buffer, sizeof buffer);
        return buffer;
    }
    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        // SendMessage returns only after the control has handled the message, including what it
        // reports to its parent on the way, so results can be checked at once without a message
        // loop.
        return SendMessageA(item(id), message, wParam, lParam);
    }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != 0; }
    // Types into the field and moves the focus away, as a user leaving it.
    void typeAndLeave(int id, const char* typed)
    {
        // The field needs the focus first, because it is losing the focus that commits a value.
        // With `typed` null the text stays as it is, yet leaving must still store it and notify
        // the host.
        SetFocus(item(id));
        if (typed)
            SetWindowTextA(item(id), typed);
        SetFocus(p->host.focusTarget);
    }
    // A key on a trackbar; it moves and reports as under the mouse.
    void key(int id, WPARAM virtualKey)
    {
        SetFocus(item(id));
        // The key-down moves the trackbar and the key-up ends the move, and the control can report
        // both to its parent. One key may therefore commit more than once, so tests check the
        // names with editPairs() and not against a single pair.
        send(id, WM_KEYDOWN, virtualKey, 0);
        send(id, WM_KEYUP, virtualKey, 0);
        SetFocus(p->host.focusTarget);
    }
    // A click on the upper or lower arrow of an up-down.
    void step(int id, bool up)
    {
        RECT r;
        GetClientRect(item(id), &r);
        // One pixel inside the top edge or the bottom edge, halfway across. In an up-down 19
        // pixels high that is y = 1 for the upper arrow and y = 17 for the lower.
        const LPARAM at = MAKELPARAM(r.right / 2, up ? 1 : r.bottom - 2);
        send(id, WM_LBUTTONDOWN, MK_LBUTTON, at);
        // The release must follow the press: while the button is down, an up-down keeps the mouse
        // captured and repeats its step on a timer.
        send(id, WM_LBUTTONUP, 0, at);
        // Takes the focus out of the buddy field if the click put it there, so the step ends with
        // that field left as well.
        SetFocus(p->host.focusTarget);
    }
    // The host's 16-bit buffer of slot 0 at `position`.
    void process(std::vector<int16_t>& samples, uint32_t position)
    {
        // The plug-in learns the buffer's format from the host's info and not from the call, so
        // all of it is set before processing. For 64 stereo frames, `samples` holds 128 values and
        // this is 256 bytes.
        p->info.bufferBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
        p->info.channels = 2;
        p->info.bytesPerSample = 2;
        // Counted in frames, not samples or bytes: at 44100 Hz, half a second on is position
        // 22050.
        p->info.bufferPosition = position;
        // Returning 1 is expected even of a slot that has no delay lines, as the last but two of
        // these tests relies on.
        EXPECT_EQ(p->fx().FXProcessBuffer(0, samples.data()), 1);
    }
};

// One expected control. The row's place in the table matters too, since the test compares creation
// order and the window's child order with it.
struct ControlCase {
    const char* className;
    const char* text;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    int id;
    int x, y, width, height;
};

// Pixels as the window's grid gives them; edit texts for the defaults.
const ControlCase controlCases[] = {
    {"msctls_trackbar32", "DelayTime", TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, 1004, 13, 53, 135, 30},
    {"Static", "0", SS_LEFT, 1014, 19, 32, 13, 14},
    {"Static", "2500", SS_LEFT, 1014, 127, 32, 28, 14},
    {"Edit", "500", ES_AUTOHSCROLL, 1009, 150, 53, 34, 19},
    {"Button", "Delay Time (ms)", BS_GROUPBOX, 1012, 7, 8, 180, 81},
    {"msctls_trackbar32", "DelayFeed", TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, 1003, 193, 53, 138, 30},
    {"Static", "0", SS_LEFT, 1016, 198, 34, 13, 14},
    {"Static", "125", SS_LEFT, 1016, 310, 34, 21, 14},
    {"Edit", "25", ES_AUTOHSCROLL, 1010, 333, 53, 31, 19},
    {"Button", "Feedback (%)", BS_GROUPBOX, 1013, 189, 8, 180, 81},
    {"Button", "Bypass", BS_AUTOCHECKBOX | WS_TABSTOP, 1018, 247, 281, 78, 26},
    {"Button", "Close", BS_PUSHBUTTON | WS_TABSTOP, 1007, 402, 281, 78, 26},
    {"msctls_trackbar32", "Dry", TBS_VERT | TBS_BOTH | WS_TABSTOP, 1021, 396, 53, 37, 170},
    {"Static", "Dry", SS_LEFT, 1023, 405, 34, 22, 16},
    {"Static", "+12", SS_RIGHT, 1024, 370, 58, 24, 16},
    {"Static", "-Inf", SS_RIGHT, 1025, 370, 204, 24, 16},
    {"Static", "  0", SS_RIGHT, 1026, 370, 73, 24, 16},
    {"Static", "-12", SS_RIGHT, 1027, 370, 89, 24, 16},
    {"Static", "-36", SS_RIGHT, 1019, 370, 120, 24, 16},
    {"Static", "-72", SS_RIGHT, 1020, 370, 167, 24, 16},
    {"Edit", "0", ES_AUTOHSCROLL, 1029, 400, 234, 27, 19},
    {"msctls_trackbar32", "Wet", TBS_VERT | TBS_BOTH | WS_TABSTOP, 1022, 433, 53, 37, 170},
    {"Static", "Wet", SS_LEFT, 1028, 436, 34, 27, 16},
    {"Edit", "-6", ES_AUTOHSCROLL, 1030, 436, 234, 27, 19},
    {"Button", "Volume (dB)", BS_GROUPBOX, 1031, 369, 8, 111, 254},
    {"msctls_trackbar32", "Frequency", TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, 1032, 13, 141, 133, 30},
    {"Static", "20", SS_LEFT, 1039, 22, 117, 13, 14},
    {"Static", "20000", SS_LEFT, 1040, 117, 117, 36, 14},
    {"Edit", "1000", ES_AUTOHSCROLL, 1033, 145, 141, 42, 19},
    {"Button", "Off", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1036, 193, 112, 58, 17},
    {"Button", "Lowpass (12dB/oct)", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1037, 193, 131, 141, 17},
    {"Button", "Highpass (12dB/oct)", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1038, 193, 154, 141, 17},
    {"msctls_trackbar32", "Threshold", TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP, 1049, 13, 229, 133, 30},
    {"Static", "-Inf", SS_LEFT, 1051, 13, 209, 24, 16},
    {"Static", "0", SS_LEFT, 1052, 133, 209, 13, 16},
    {"Edit", "-Inf", ES_AUTOHSCROLL, 1050, 145, 229, 42, 19},
    {"msctls_updown32", "Attack", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS | WS_TABSTOP, 1043, 198, 199, 9,
     19},
    {"Static", "Attack (1-500)", SS_LEFT, 1047, 252, 204, 76, 14},
    {"Edit", "10", ES_AUTOHSCROLL, 1045, 214, 199, 36, 19},
    {"msctls_updown32", "Release", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS | WS_TABSTOP, 1044, 198, 229, 9,
     19},
    {"Static", "Release (1-5000)", SS_LEFT, 1048, 252, 234, 108, 14},
    {"Edit", "200", ES_AUTOHSCROLL, 1046, 214, 229, 36, 19},
    {"Button", "Feedback EQ Freq (Hz)", BS_GROUPBOX, 1034, 9, 92, 180, 82},
    {"Button", "Feedback EQ Type", BS_GROUPBOX, 1035, 189, 92, 180, 82},
    {"Button", "Trigger Threshold (dB)", BS_GROUPBOX, 1041, 9, 180, 180, 82},
    {"Button", "Trigger Parameters (ms)", BS_GROUPBOX, 1042, 189, 180, 180, 82},
};

// Each child of the setup window as it was asked for, before a control
// adjusts itself (an up-down takes the system's width, a radio button's tab
// stop follows its check mark).
struct Created {
    // Copies, because the pointers in the creation data need not outlive the hook call.
    std::string className, text;
    DWORD style, exStyle;
    int id, x, y, width, height;
};
// At namespace scope because a hook procedure gets no pointer of its own through which to reach
// the test. The test empties it before setting the hook.
std::vector<Created> created;

LRESULT CALLBACK recordCreation(int code, WPARAM wParam, LPARAM lParam)
{
    // This code arrives before the window gets its first message, when the structure still holds
    // what the caller asked for.
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        char parentClass[64] = "";
        if (cs->hwndParent)
            GetClassNameA(cs->hwndParent, parentClass, sizeof parentClass);
        // Keeps only direct children of the setup window. For a window without a parent,
        // parentClass stays empty and the comparison fails, so the setup window itself is not
        // recorded.
        if ((cs->style & WS_CHILD) && std::strcmp(parentClass, "FX32MODULE") == 0) {
            // A class may be given as an atom, a small number in place of a pointer, and reading
            // that as a string would fault. It is recorded as an empty class name, which then
            // fails the comparison in the test.
            const bool named = HIWORD(reinterpret_cast<uintptr_t>(cs->lpszClass)) != 0;
            // For a child window the hMenu member carries the control identifier and not a menu,
            // hence the cast to int.
            created.push_back({named ? cs->lpszClass : "", cs->lpszName ? cs->lpszName : "",
                               static_cast<DWORD>(cs->style), cs->dwExStyle,
                               static_cast<int>(reinterpret_cast<uintptr_t>(cs->hMenu)), cs->x, cs->y, cs->cx,
                               cs->cy});
        }
    }
    // The result has to be passed on: a nonzero value from a creation hook would stop the window
    // from being made.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(DelayWindow, MakesTheControlsInOrderWithTheirClassesStylesIdentifiersPlacesTextsAndFont)
{
    created.clear();
    // Set before open(), because the controls are made inside it. A hook on the current thread
    // alone needs no module handle and hears no windows of other threads.
    HHOOK hook = SetWindowsHookExA(WH_CBT, recordCreation, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    open();
    UnhookWindowsHookEx(hook);
    // Fatal, because the loop below indexes controlCases with positions from `created`; a surplus
    // control would read past the table.
    ASSERT_EQ(created.size(), std::size(controlCases));
    // Walks the finished children beside the recorded requests, so a control that was moved in the
    // order after creation is noticed as well.
    HWND control = GetWindow(window, GW_CHILD);
    for (size_t i = 0; i < created.size(); ++i) {
        const ControlCase& c = controlCases[i];
        const Created& made = created[i];
        const bool isEdit = std::strcmp(c.className, "Edit") == 0;
        EXPECT_STRCASEEQ(made.className.c_str(), c.className) << c.id;
        if (!isEdit)  // the fields are filled once made
            EXPECT_EQ(made.text, c.text) << c.id;
        EXPECT_EQ(made.id, c.id) << c.text;
        EXPECT_EQ(made.style, WS_CHILD | WS_VISIBLE | c.style) << c.id << " " << c.text;
        EXPECT_EQ(made.exStyle, isEdit ? DWORD{WS_EX_CLIENTEDGE} : 0) << c.id << " " << c.text;
        EXPECT_EQ(made.x, c.x) << c.id << " " << c.text;
        EXPECT_EQ(made.y, c.y) << c.id << " " << c.text;
        EXPECT_EQ(made.width, c.width) << c.id << " " << c.text;
        EXPECT_EQ(made.height, c.height) << c.id << " " << c.text;

        // The live control, in the same order.
        ASSERT_TRUE(control) << c.id;
        EXPECT_EQ(GetDlgCtrlID(control), c.id);
        char shown[64] = "";
        GetWindowTextA(control, shown, sizeof shown);
        // Here the fields are compared too: their texts were set after creation, from the default
        // record.
        EXPECT_STREQ(shown, c.text) << c.id;
        // Trackbars and up-downs keep no font to answer WM_GETFONT with.
        if (!std::strstr(c.className, "msctls"))
            EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)),
                      GetStockObject(DEFAULT_GUI_FONT))
                << c.id;
        control = GetWindow(control, GW_HWNDNEXT);
    }
    // The walk took one step for each row, so a null handle here means the window has no child
    // beyond the table.
    EXPECT_EQ(control, nullptr) << "more than 46 controls";
    EXPECT_TRUE(p->host.received.empty());
}

// Returns the positions of the inner ticks only. For 0 to 2500 with a tick each 250, the count is
// 11 but the array holds the nine from 250 to 2250, so the loop stops two short. The positions are
// copied, as the array belongs to the trackbar.
std::vector<int> ticsOf(HWND trackbar)
{
    const LRESULT count = SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0);
    const auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(trackbar, TBM_GETPTICS, 0, 0));
    std::vector<int> out;
    for (LRESULT i = 0; tics && i + 2 < count; ++i)  // the count holds both ends
        out.push_back(static_cast<int>(tics[i]));
    return out;
}

// `from` is included and `below` is not: every(250, 250, 2500) ends at 2250, which leaves out the
// range's end just as ticsOf() does. `step` must be above zero or the loop does not end.
std::vector<int> every(int step, int from, int below)
{
    std::vector<int> out;
    for (int v = from; v < below; v += step)
        out.push_back(v);
    return out;
}

TEST_F(DelayWindow, SetsUpTrackbarsUpDownsFieldsRadiosAndTheBoxFromTheSlot)
{
    // The values differ from the defaults and from one another, so a control filled from the wrong
    // word of the record shows up.
    open({333, 607, 2500, 1, 795, 30, 700, 90, 112, 1});
    // The level trackbars run upside down: position = 112 - level. Dry level 90 stands at 22 and
    // wet level 112 at 0, and the tick at 12 marks level 100, which is 0 dB.
    const std::vector<int> levelTicks{6, 12, 13, 18, 24, 36, 48, 60, 72, 84, 96};
    const struct {
        int id, minimum, maximum, position;
        std::vector<int> tics;
    } trackbars[] = {
        {delayBar, 0, 2500, 333, every(250, 250, 2500)},
        {feedBar, 0, 1250, 607, every(125, 125, 1250)},
        {dryBar, 0, 112, 22, levelTicks},
        {wetBar, 0, 112, 0, levelTicks},
        {freqBar, 20, 20000, 2500, every(2000, 2020, 20000)},
        {thresholdBar, 0, 1000, 795, every(100, 100, 1000)},
    };
    for (const auto& t : trackbars) {
        EXPECT_EQ(send(t.id, TBM_GETRANGEMIN), t.minimum) << t.id;
        EXPECT_EQ(send(t.id, TBM_GETRANGEMAX), t.maximum) << t.id;
        EXPECT_EQ(send(t.id, TBM_GETPOS), t.position) << t.id;
        EXPECT_EQ(ticsOf(item(t.id)), t.tics) << t.id;
    }
    const struct {
        int id, lower, upper, position, buddy;
    } upDowns[] = {{attackUpDown, 1, 500, 30, attackEdit}, {releaseUpDown, 1, 5000, 700, releaseEdit}};
    for (const auto& u : upDowns) {
        // The message packs both bounds into one result, with the upper bound in the low word and
        // the lower bound in the high word.
        const LRESULT range = send(u.id, UDM_GETRANGE);
        EXPECT_EQ(HIWORD(range), u.lower) << u.id;
        EXPECT_EQ(LOWORD(range), u.upper) << u.id;
        // The high word reports an error and not a part of the position, so only the low word is
        // compared.
        EXPECT_EQ(LOWORD(send(u.id, UDM_GETPOS)), u.position) << u.id;
        // With UDS_AUTOBUDDY alone, an up-down takes the control before it in the order. For the
        // attack arrows that is the threshold field, so this checks that the attack field was
        // attached in its place.
        EXPECT_EQ(reinterpret_cast<HWND>(send(u.id, UDM_GETBUDDY)), item(u.buddy)) << u.id;
    }
    const struct {
        // The limit bounds typing only, so a field limited to three characters can still show
        // "-Inf" when the window sets it.
        int id, limit;
        const char* text;
    } fields[] = {
        {delayEdit, 4, "333"}, {feedEdit, 3, "60"},  {dryEdit, 3, "-10"},   {wetEdit, 3, "12"},
        {freqEdit, 5, "2500"}, {thresholdEdit, 5, "-20.5"}, {attackEdit, 3, "30"}, {releaseEdit, 4, "700"},
    };
    // Shown texts follow from the record: feedback 607 loses its fraction and shows "60", dry 90
    // is 90 - 100 = -10, and threshold 795 is (795 - 1000) / 10 = -20.5.
    for (const auto& f : fields) {
        EXPECT_EQ(send(f.id, EM_GETLIMITTEXT), f.limit) << f.id;
        EXPECT_EQ(text(f.id), f.text) << f.id;
    }
    EXPECT_EQ(IsDlgButtonChecked(window, offRadio), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, lowpassRadio), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, highpassRadio), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, bypassBox), BST_CHECKED);

    // Any filter code but 0 and 1 is the highpass; a level of 0 shows "-Inf".
    open({500, 250, 1000, 3, 1000, 10, 200, 0, 94, 0});
    EXPECT_EQ(IsDlgButtonChecked(window, offRadio), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, lowpassRadio), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, highpassRadio), BST_CHECKED);
    EXPECT_EQ(text(dryEdit), "-Inf");
    // Threshold 1000 is the top of the range, (1000 - 1000) / 10, and is shown with its decimal.
    EXPECT_EQ(text(thresholdEdit), "0.0");
    EXPECT_EQ(IsDlgButtonChecked(window, bypassBox), BST_UNCHECKED);
}

// Controls that do nothing in a setting open disabled; the wet ones never are.
TEST_F(DelayWindow, OpensWithTheControlsThatDoNothingDisabled)
{
    // A delay of 0 is what disables these four. The delay controls themselves stay enabled,
    // otherwise the user could not get back from 0.
    const int delayOnes[] = {dryBar, feedBar, dryEdit, feedEdit};
    const int filterOnes[] = {freqBar, freqEdit};
    const int triggerOnes[] = {attackUpDown, releaseUpDown, attackEdit, releaseEdit};
    const int always[] = {delayBar, delayEdit, wetBar, wetEdit, thresholdBar, thresholdEdit, offRadio, bypassBox};
    const struct {
        // The second record has the smallest threshold above 0, enough to enable the trigger's
        // controls. The third has bypass on and feedback and dry level at 0, none of which may
        // disable anything.
        Record record;
        bool delay, filter, trigger;
    } cases[] = {
        {defaults, true, false, false},
        {{0, 250, 1000, 1, 1, 10, 200, 100, 94, 0}, false, true, true},
        {{2500, 0, 20, 2, 0, 10, 200, 0, 0, 1}, true, true, false},
    };
    for (const auto& c : cases) {
        open(c.record);
        for (int id : delayOnes)
            EXPECT_EQ(enabled(id), c.delay) << id << " with delay " << c.record[delayTime];
        for (int id : filterOnes)
            EXPECT_EQ(enabled(id), c.filter) << id << " with filter " << c.record[eqType];
        for (int id : triggerOnes)
            EXPECT_EQ(enabled(id), c.trigger) << id << " with threshold " << c.record[gateThreshold];
        for (int id : always)
            EXPECT_TRUE(enabled(id)) << id;
    }
}

TEST_F(DelayWindow, LeavingAFieldStoresHeldToTheRangeShowsWhatWasStoredAndAppliesTheRules)
{
    // All cases run in this one window, each on top of the last, so their order matters. A
    // disabled field cannot take the focus: the dry and feedback rows need the delay of 1 left by
    // the last delay row, and the attack and release rows must precede those that bring the
    // threshold to 0. The lowpass keeps the frequency field enabled.
    open({500, 250, 1000, 1, 800, 10, 200, 100, 94, 0});
    const struct {
        int id;
        const char* typed;
        const char* shown;
        Field field;
        // Stored values are cut and not rounded. Wet "5.5" gives 105 and shows "5" with the
        // trackbar at 112 - 105 = 7; dry "-10.5" is 89.5, stored as 89 and shown as "-11";
        // feedback "2.5" becomes 25 and shows "2". Text without a number counts as 0, so "abc" is
        // level 100.
        int stored;
        int trackbar, position;  // the field's trackbar, where it has one
    } cases[] = {
        {delayEdit, "3000", "2500", delayTime, 2500, delayBar, 2500},
        {delayEdit, "-5", "0", delayTime, 0, delayBar, 0},
        {delayEdit, "1", "1", delayTime, 1, delayBar, 1},
        {wetEdit, "5.5", "5", wetLevel, 105, wetBar, 7},
        {wetEdit, "13", "12", wetLevel, 112, wetBar, 0},
        {wetEdit, "abc", "0", wetLevel, 100, wetBar, 12},
        {dryEdit, "-100", "-Inf", dryLevel, 0, dryBar, 112},
        {dryEdit, nullptr, "-Inf", dryLevel, 0, dryBar, 112},  // left as it shows
        {dryEdit, "-Inf", "-Inf", dryLevel, 0, dryBar, 112},
        // The whole text is read: cut to four characters it would be -10.
        {dryEdit, "-10.5", "-11", dryLevel, 89, dryBar, 23},
        {feedEdit, "2.5", "2", feedback, 25, feedBar, 25},
        {feedEdit, "200", "125", feedback, 1250, feedBar, 1250},
        {freqEdit, "10", "20", eqFreq, 20, freqBar, 20},
        {freqEdit, "4321", "4321", eqFreq, 4321, freqBar, 4321},
        {attackEdit, "0", "1", gateAttack, 1, 0, 0},
        {attackEdit, "501", "500", gateAttack, 500, 0, 0},
        {releaseEdit, "9999", "5000", gateRelease, 5000, 0, 0},
        {thresholdEdit, "-20", "-20.0", gateThreshold, 800, thresholdBar, 800},
        {thresholdEdit, "-20.5", "-20.5", gateThreshold, 795, thresholdBar, 795},
        {thresholdEdit, "5", "0.0", gateThreshold, 1000, thresholdBar, 1000},
        {thresholdEdit, "-100", "-Inf", gateThreshold, 0, thresholdBar, 0},
        {thresholdEdit, "-Inf", "-Inf", gateThreshold, 0, thresholdBar, 0},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.id) + " \"" + (c.typed ? c.typed : "") + "\"";
        typeAndLeave(c.id, c.typed);
        EXPECT_EQ(text(c.id), c.shown) << what;
        EXPECT_EQ(stored()[c.field], c.stored) << what;
        // The attack and release rows carry 0 here, as those fields have up-downs and no trackbar.
        if (c.trackbar)
            EXPECT_EQ(send(c.trackbar, TBM_GETPOS), c.position) << what;
        // Exactly one pair is expected for each field left, even for the row that typed nothing.
        EXPECT_EQ(p->host.names(), editNotices) << what;
        p->host.clear();
        // The enable rules must follow the value as held to the range and not the typed text: "-5"
        // is stored as 0 and disables these controls, and the next row's 1 enables them again.
        if (c.id == delayEdit)
            for (int id : {dryBar, feedBar, dryEdit, feedEdit})
                EXPECT_EQ(enabled(id), c.stored != 0) << what << ": " << id;
        if (c.id == thresholdEdit)
            for (int id : {attackUpDown, releaseUpDown, attackEdit, releaseEdit})
                EXPECT_EQ(enabled(id), c.stored != 0) << what << ": " << id;
    }
}

TEST_F(DelayWindow, RadioButtonsSelectThemselvesAloneAndEnableTheFrequency)
{
    open();
    // The highpass is clicked twice on purpose: clicking a button that is already checked still
    // stores its value and notifies the host.
    const struct {
        int id;
        int stored;
        bool frequencyEnabled;
    } cases[] = {{lowpassRadio, 1, true}, {highpassRadio, 2, true}, {highpassRadio, 2, true}, {offRadio, 0, false}};
    for (const auto& c : cases) {
        send(c.id, BM_CLICK);
        // Each of these buttons carries WS_GROUP, so the system sees groups of one and unchecks
        // none of the others. The window has to do that itself.
        for (int id : {offRadio, lowpassRadio, highpassRadio})
            EXPECT_EQ(IsDlgButtonChecked(window, id), id == c.id ? BST_CHECKED : BST_UNCHECKED) << c.id << " " << id;
        EXPECT_EQ(stored()[eqType], c.stored) << c.id;
        EXPECT_EQ(enabled(freqBar), c.frequencyEnabled) << c.id;
        EXPECT_EQ(enabled(freqEdit), c.frequencyEnabled) << c.id;
        EXPECT_EQ(p->host.names(), editNotices) << c.id;
        p->host.clear();
    }
    // The host is not cleared between the two clicks, so two pairs are expected at the end.
    send(bypassBox, BM_CLICK);
    EXPECT_EQ(stored()[bypass], 1);
    send(bypassBox, BM_CLICK);
    EXPECT_EQ(stored()[bypass], 0);
    EXPECT_EQ(p->host.names(), (Names{"OrlSetEDLModify", "OrlReCueMT", "OrlSetEDLModify", "OrlReCueMT"}));
}

TEST_F(DelayWindow, HorizontalTrackbarsStoreAllFourRewriteAllFourFieldsAndApplyTheRules)
{
    open();
    key(delayBar, VK_HOME);  // dragged to 0
    EXPECT_EQ(stored()[delayTime], 0);
    EXPECT_EQ(text(delayEdit), "0");
    for (int id : {dryBar, feedBar, dryEdit, feedEdit})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(editPairs(p->host.names()));
    p->host.clear();

    // Texts that were never committed are rewritten from the trackbars.
    for (int id : {delayEdit, feedEdit, freqEdit, thresholdEdit})
        SetWindowTextA(item(id), "77");
    // The filter is off in the default record, so this trackbar is disabled; a message sent
    // straight to it moves it all the same. One step to the right is one unit, 1000 to 1001.
    key(freqBar, VK_RIGHT);
    EXPECT_EQ(stored()[eqFreq], 1001);
    // The delay was brought to 0 above and the other trackbars stand at their defaults, so the
    // "77" in each field must give way to these texts.
    EXPECT_EQ(text(delayEdit), "0");
    EXPECT_EQ(text(feedEdit), "25");
    EXPECT_EQ(text(freqEdit), "1001");
    EXPECT_EQ(text(thresholdEdit), "-Inf");
    EXPECT_TRUE(editPairs(p->host.names()));

    key(thresholdBar, VK_RIGHT);  // off 0: the trigger's times take effect
    EXPECT_EQ(stored()[gateThreshold], 1);
    // One unit above the bottom: (1 - 1000) / 10 = -99.9. Only a threshold of exactly 0 shows as
    // "-Inf".
    EXPECT_EQ(text(thresholdEdit), "-99.9");
    for (int id : {attackUpDown, releaseUpDown, attackEdit, releaseEdit})
        EXPECT_TRUE(enabled(id)) << id;
    key(delayBar, VK_END);
    EXPECT_EQ(stored()[delayTime], 2500);
    for (int id : {dryBar, feedBar, dryEdit, feedEdit})
        EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(DelayWindow, VerticalTrackbarsShowTheTopOfTheRangeAtTheirStartAndUpDownsStepWithinTheirBounds)
{
    // Attack starts one below its upper bound and release one above its lower, so the second step
    // in the same direction meets the bound. The threshold is above 0 so that the arrows are
    // enabled.
    open({500, 250, 1000, 0, 500, 499, 2, 100, 94, 0});
    // Position 112 at the bottom end is level 0, and position 0 at the top end is level 112, shown
    // as "12".
    key(wetBar, VK_END);  // the bottom
    EXPECT_EQ(stored()[wetLevel], 0);
    EXPECT_EQ(text(wetEdit), "-Inf");
    key(dryBar, VK_HOME);  // the top
    EXPECT_EQ(stored()[dryLevel], 112);
    EXPECT_EQ(text(dryEdit), "12");
    EXPECT_TRUE(editPairs(p->host.names()));

    // The steps build on one another: attack goes 499, 500, 500, 499 and release goes 2, 1, 1, 2.
    const struct {
        int id;
        bool up;
        Field field;
        int stored;
        int shownIn;
        const char* shown;
    } steps[] = {
        {attackUpDown, true, gateAttack, 500, attackEdit, "500"},
        {attackUpDown, true, gateAttack, 500, attackEdit, "500"},
        {attackUpDown, false, gateAttack, 499, attackEdit, "499"},
        {releaseUpDown, false, gateRelease, 1, releaseEdit, "1"},
        {releaseUpDown, false, gateRelease, 1, releaseEdit, "1"},
        {releaseUpDown, true, gateRelease, 2, releaseEdit, "2"},
    };
    for (const auto& s : steps) {
        p->host.clear();
        step(s.id, s.up);
        EXPECT_EQ(stored()[s.field], s.stored) << s.id << (s.up ? " up" : " down");
        EXPECT_EQ(text(s.shownIn), s.shown) << s.id;
        // A step that was held at a bound must notify the host as well, since editPairs() rejects
        // an empty list.
        EXPECT_TRUE(editPairs(p->host.names())) << s.id;
    }
    // A value typed into the field is where the arrows go on from.
    typeAndLeave(attackEdit, "300");
    // The value before typing was 499, so an arrow that ignored the typed text would store 500
    // here and not 301.
    step(attackUpDown, true);
    EXPECT_EQ(stored()[gateAttack], 301);
}

// After an edit that clears, the next buffers hold nothing of what came
// before; after one that does not, they do. The slot delays by 500 ms
// through the lowpass with the trigger just above silence: a burst of 64
// frames goes into the line, the filter rings on into the next 64 frames of
// silence, and half a second later the line plays both back.
TEST_F(DelayWindow, EachEditClearsWhatWouldOtherwiseBeHeardOfTheFormerSetting)
{
    // With feedback 0 the line plays its contents back once, and levels of 100 are 0 dB for both
    // the dry and the delayed sound.
    const Record setting{500, 0, 1000, 1, 2, 10, 200, 100, 100, 0};
    const struct {
        const char* what;
        std::function<void(DelayWindow&)> edit;
        // The two kinds of memory an edit can empty: the delay lines, which hold the burst, and
        // the filter's past samples, from which the ringing after the burst comes.
        bool clearsLines, clearsHistory;
    } cases[] = {
        {"delay field", [](DelayWindow& w) { w.typeAndLeave(delayEdit, nullptr); }, true, true},
        {"feedback field", [](DelayWindow& w) { w.typeAndLeave(feedEdit, nullptr); }, false, true},
        {"frequency field", [](DelayWindow& w) { w.typeAndLeave(freqEdit, nullptr); }, false, true},
        {"threshold field", [](DelayWindow& w) { w.typeAndLeave(thresholdEdit, nullptr); }, false, true},
        {"attack field", [](DelayWindow& w) { w.typeAndLeave(attackEdit, nullptr); }, false, true},
        {"release field", [](DelayWindow& w) { w.typeAndLeave(releaseEdit, nullptr); }, false, true},
        {"dry field", [](DelayWindow& w) { w.typeAndLeave(dryEdit, nullptr); }, false, false},
        {"wet field", [](DelayWindow& w) { w.typeAndLeave(wetEdit, "0"); }, false, false},
        {"lowpass button", [](DelayWindow& w) { w.send(lowpassRadio, BM_CLICK); }, false, true},
        {"bypass on and off",
         [](DelayWindow& w) {
             // Clicked twice so that the slot is not left bypassed, and the later buffers are
             // processed with the same setting as before.
             w.send(bypassBox, BM_CLICK);
             w.send(bypassBox, BM_CLICK);
         },
         true, true},
        {"frequency trackbar", [](DelayWindow& w) { w.key(freqBar, VK_RIGHT); }, false, true},
        {"feedback trackbar", [](DelayWindow& w) { w.key(feedBar, VK_RIGHT); }, false, true},
        {"wet trackbar", [](DelayWindow& w) { w.key(wetBar, VK_UP); }, false, true},
        {"attack arrows", [](DelayWindow& w) { w.step(attackUpDown, true); }, false, true},
    };
    for (const auto& c : cases) {
        // Opened anew for each case, since the edits change the setting and the buffers leave
        // sound in the lines.
        open(setting);
        // Set here because process() fills in the format only after FXBegProcess has already been
        // called.
        p->info.bytesPerSample = 2;
        p->fx().FXBegProcess(0);
        std::vector<int16_t> burst(2 * 64, 10000);
        process(burst, 0);
        c.edit(*this);
        EXPECT_TRUE(editPairs(p->host.names())) << c.what;
        std::vector<int16_t> ringing(2 * 64, 0);
        // Silence goes in at frames 64 to 127, so whatever the line receives there is the filter
        // ringing on, if the edit left its history alone.
        process(ringing, 64);
        std::vector<int16_t> later(2 * 128, 0);
        // With a delay of 22050 frames, these 128 frames play back what was written at frames 0 to
        // 127.
        process(later, 22050);
        // The first 128 samples are frames 0 to 63, where the burst went in; the rest are frames
        // 64 to 127, where the ringing went in.
        const bool echo = std::any_of(later.begin(), later.begin() + 128, [](int16_t v) { return v != 0; });
        const bool rang = std::any_of(later.begin() + 128, later.end(), [](int16_t v) { return v != 0; });
        // An edit that clears only the history leaves the echo of the burst, as that was in the
        // line already, but no ringing after it.
        EXPECT_EQ(echo, !c.clearsLines) << c.what;
        EXPECT_EQ(rang, !c.clearsHistory) << c.what;
    }
}

// A move of the delay-time trackbar clears floor(time / 125) eighths of a
// second at the start of each line and keeps the rest.
TEST_F(DelayWindow, MovingTheDelayTimeTrackbarClearsOnlyTheStartOfTheLines)
{
    open({2500, 0, 1000, 0, 0, 10, 200, 100, 100, 0});
    p->info.bytesPerSample = 2;
    p->fx().FXBegProcess(0);
    const uint32_t lineFrames = 110250;  // 2.5 s at 44100
    // Fills the lines from end to end, so each frame holds a known value. Thirteen buffers of 8000
    // frames leave 6250 for the last one, hence the min().
    for (uint32_t start = 0; start < lineFrames; start += 8000) {
        std::vector<int16_t> buffer(2 * std::min<uint32_t>(8000, lineFrames - start));
        for (size_t i = 0; i < buffer.size(); i += 2) {
            // Opposite signs on the two channels reveal a mix-up between the two lines.
            buffer[i] = 1000;
            buffer[i + 1] = -1000;
        }
        process(buffer, start);
    }
    // Setting the position by message does not tell the parent, so the scroll message is sent by
    // hand. That makes exactly one commit, and the host must have recorded exactly one pair.
    SendMessageA(item(delayBar), TBM_SETPOS, TRUE, 333);
    SendMessageA(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 333), reinterpret_cast<LPARAM>(item(delayBar)));
    EXPECT_EQ(stored()[delayTime], 333);
    EXPECT_EQ(p->host.names(), editNotices);
    // 333 ms is 14685 frames: each frame plays back the line's value at its index.
    std::vector<int16_t> played(2 * 14000, 0);
    // Silence is fed in, so all that comes out is from the lines. 14000 frames stay below the new
    // delay of 14685 and do not come round to frames written in this same buffer.
    process(played, 0);
    // floor(333 / 125) is 2, and two eighths of a second are 11025 frames. The multiplication has
    // to come first: 44100 / 8 is 5512.5, which integer division would cut.
    const uint32_t cleared = 2 * 44100 / 8;  // 2 x R bytes of doubles
    for (uint32_t i = 0; i < 14000; ++i) {
        const int16_t expected = i < cleared ? 0 : 1000;
        // Fatal, so a mismatch stops at its first frame and does not report thousands.
        ASSERT_EQ(played[2 * i], expected) << i;
        ASSERT_EQ(played[2 * i + 1], -expected) << i;
    }
}

// The lines cannot be had at this rate: every handler still runs, and the
// buffers pass unchanged.
TEST_F(DelayWindow, ASlotWithoutLinesSurvivesEveryHandler)
{
    open({2500, 600, 1000, 1, 500, 10, 200, 100, 94, 0});
    p->fx().FXCloseSetup();
    // 200000000 x 2.5 frames x 8 bytes is 4000000000 bytes for one line, which the allocation is
    // meant to be refused.
    p->info.sampleRate = 200000000;  // 2.5 s of doubles is 4 GB
    p->fx().FXChangeRate();
    p->fx().FXOpenSetup(0);
    // Closing destroyed the window that open() had found, so the helpers need the handle of the
    // new one.
    window = setupWindowOf();
    ASSERT_TRUE(window);
    p->host.clear();
    for (int id : {delayEdit, feedEdit, dryEdit, wetEdit, freqEdit, thresholdEdit, attackEdit, releaseEdit})
        typeAndLeave(id, nullptr);
    // The bypass box comes twice and so ends unchecked; the unchanged buffer at the end can then
    // not be put down to bypass.
    for (int id : {highpassRadio, offRadio, lowpassRadio, bypassBox, bypassBox})
        send(id, BM_CLICK);
    for (int id : {delayBar, feedBar, freqBar, thresholdBar, dryBar, wetBar}) {
        key(id, VK_END);
        key(id, VK_HOME);
    }
    // The loop above left the delay at 0, so it goes back to the maximum before the buffer is
    // processed.
    key(delayBar, VK_END);
    step(attackUpDown, true);
    step(releaseUpDown, false);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(editPairs(p->host.names()));
    p->info.bytesPerSample = 2;
    p->fx().FXBegProcess(0);
    const std::vector<int16_t> in(2 * 256, 1234);
    auto buffer = in;
    process(buffer, 0);
    // The dry trackbar ended at the top of its range, +12 dB, so a slot that did process this
    // buffer would have changed it.
    EXPECT_EQ(buffer, in);
}

// Uses the fixture only for the check that TALVEN is built; the plug-in that is pictured is the
// one fxrack loads.
TEST_F(DelayWindow, FxrackPicturesTheWindowWithTheSlotsValues)
{
    ScratchDir dir;
    std::string output;
    const std::string png = dir.file("talven.png");
    ASSERT_EQ(runFxrack({"shot", pluginPath("TALVEN"), png, "--slot", "2", "--track", "3", "--set", "delayTime=0",
                         "--set", "eqType=lowpass", "--set", "gateThreshold=-20"},
                        &output),
              0)
        << output;
    // The track is counted from 0 on the command line and from 1 in the caption, so --track 3
    // gives "Track 4".
    EXPECT_NE(output.find("\"Hesmora32 1.3 - Track 4\""), std::string::npos) << output;
    // Nothing may be left under the ".part" name once the picture stands under its own.
    EXPECT_EQ(GetFileAttributesA((png + ".part").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES);
}

// fxrack gui in its own process: its host window owns the delay's window,
// the enable rules act across the keyboard, and the edit is in the block it
// saves.
TEST_F(DelayWindow, FxrackGuiEditsTheSlotAndSavesIt)
{
    ScratchDir dir;
    const std::string saved = dir.file("delay.blk");
    // The paths are quoted, as they may contain spaces.
    std::string commandLine = "\"" + fxrackPath + "\" gui \"" + pluginPath("TALVEN") +
                              "\" --slot 1 --set delayTime=0 --set eqType=lowpass --save-params \"" + saved + "\"";
    // CreateProcess takes a writable, zero-ended command line, which the vector provides.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // Asks up to 200 times, 25 ms apart, so about five seconds in all, and then once more for the
    // result. The windows belong to another process and appear at a time of its own choosing.
    auto waitFor = [](auto found) {
        for (int i = 0; i < 200 && !found(); ++i)
            Sleep(25);
        return found();
    };
    HWND host = nullptr, setup = nullptr;
    EXPECT_TRUE(waitFor([&] { return (host = FindWindowA("FXRACKHOST", nullptr)) != nullptr; }));
    EXPECT_TRUE(waitFor([&] {
        setup = FindWindowA("FX32MODULE", nullptr);
        // Waits for the window to be visible and not merely to exist, since its controls are used
        // straight afterwards.
        return setup && IsWindowVisible(setup);
    }));
    // Without both windows the steps are skipped but the test goes on, so that the process is
    // still waited for and its handles are closed.
    if (host && setup) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(setup, dryEdit)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(setup, freqEdit)));
        // Sending across processes waits until the other window has handled the key, so the
        // enabled state can be read on the next line.
        SendMessageA(GetDlgItem(setup, delayBar), WM_KEYDOWN, VK_END, 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(setup, dryEdit)));
        // Posted and not sent, so the test does not wait inside the other process's shutdown.
        PostMessageA(host, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    // Starts as a failure, so a call that cannot fetch the exit code is not taken for success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // A process that outlived the wait is ended here, otherwise it would stay behind after the
    // tests.
    if (code == STILL_ACTIVE)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::string why;
    std::vector<uint8_t> block;
    // The assertions that can leave the test come after the handles have been closed.
    ASSERT_TRUE(fxrack::readFileBytes(saved, &block, &why)) << why;
    // 208 bytes before the records and 2 x 20 for the slots give 248; slot 1's record therefore
    // starts at 228.
    ASSERT_EQ(block.size(), 248u);  // slots 0 and 1
    Record slot1;
    std::memcpy(slot1.data(), &block[228], sizeof slot1);
    // The 2500 comes from the End key and the filter type from the command line. The other words
    // must still be the defaults.
    EXPECT_EQ(slot1, (Record{2500, 250, 1000, 1, 0, 10, 200, 100, 94, 0}));
}

}  // namespace
