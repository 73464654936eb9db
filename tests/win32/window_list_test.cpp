// The setup windows' control lists as the LV2 UIs write theirs (kind,
// rectangle, enabled, value, text, one control a line in creation order),
// each library's window opened with its defaults and with one setting that
// changes enable rules and texts; the LV2 UI test compares them with what the
// UIs draw at the same values. Written to controls-LIBRARY.txt (defaults) and
// controls-LIBRARY-CASE.txt in the working folder.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recordinghost.h"
#include "suitetables.h"

namespace {

std::string kindOf(HWND control)
{
    char name[64] = "";
    GetClassNameA(control, name, sizeof name);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    if (_stricmp(name, "Static") == 0)
        return "label";
    if (_stricmp(name, "Edit") == 0)
        return "field";
    if (_stricmp(name, TRACKBAR_CLASSA) == 0)
        return "trackbar";
    if (_stricmp(name, UPDOWN_CLASSA) == 0)
        return "updown";
    if (_stricmp(name, "Button") == 0) {
        switch (style & BS_TYPEMASK) {
        case BS_GROUPBOX:
            return "groupbox";
        case BS_AUTORADIOBUTTON:
        case BS_RADIOBUTTON:
            return "radio";
        case BS_AUTOCHECKBOX:
        case BS_CHECKBOX:
            return "checkbox";
        default:
            return "button";
        }
    }
    return name;
}

std::string valueOf(HWND control, const std::string& kind)
{
    if (kind == "trackbar")
        return std::to_string(SendMessageA(control, TBM_GETPOS, 0, 0));
    if (kind == "updown")
        return std::to_string(static_cast<short>(LOWORD(SendMessageA(control, UDM_GETPOS, 0, 0))));
    if (kind == "radio" || kind == "checkbox")
        return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
    return "-";
}

// The settings each window is listed at; lv2_ui_test.sh gives the UIs the
// same values by case name.
struct ListCase {
    const char* library;
    const char* name;  // "" for the defaults
    std::vector<std::string> sets;
};
const ListCase listCases[] = {
    {"TALVEN", "", {}},
    {"TALVEN", "no-delay", {"delayTime=0"}},  // the feedback and dry level without effect
    {"LUMBARON", "", {}},
    {"LUMBARON", "square-pan", {"modFunction=square", "modMode=autopan", "modSpeed=0.25"}},
    {"PELKO", "", {}},
    {"PELKO", "bypassed", {"bypass=on", "lfoSpeed=0.25"}},
};

}  // namespace

TEST(WindowList, EachTableWindowWritesItsControls)
{
    for (const ListCase& listCase : listCases) {
        const char* library = listCase.library;
        SCOPED_TRACE(std::string(library) + " " + listCase.name);
        if (!pluginBuilt(library))
            continue;
        HostedPlugin p(library);
        ASSERT_TRUE(p.ready);
        const int slot = p.reserve();
        if (!listCase.sets.empty()) {
            // As fxrack's --set does: into the slot's record, the block received back.
            std::vector<uint8_t> block(fxrack::blockBufferSize, 0);
            ASSERT_GT(p.fx().FXSendParams(block.data()), 0u);
            std::string why;
            ASSERT_TRUE(applySets(listCase.sets, library, block, slot, &why)) << why;
            p.fx().FXResetParams(-1);
            p.fx().FXReceiveParams(block.data(), 0);
        }
        p.fx().FXOpenSetup(slot);
        HWND window = setupWindowOf();
        ASSERT_TRUE(window);
        const std::string path =
            std::string("controls-") + library + (*listCase.name ? std::string("-") + listCase.name : std::string()) + ".txt";
        FILE* out = std::fopen(path.c_str(), "wb");  // lines end with LF alone, as the UI writes them
        ASSERT_TRUE(out);
        int count = 0;
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++count) {
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            char text[128] = "";
            GetWindowTextA(c, text, sizeof text);
            const std::string kind = kindOf(c);
            std::fprintf(out, "%s %ld %ld %ld %ld %d %s %s\n", kind.c_str(), r.left, r.top, r.right - r.left,
                         r.bottom - r.top, IsWindowEnabled(c) ? 1 : 0, valueOf(c, kind).c_str(), text);
        }
        EXPECT_EQ(std::fclose(out), 0);
        EXPECT_GT(count, 0);
        p.fx().FXCloseSetup();
        pumpMessages();
    }
}
