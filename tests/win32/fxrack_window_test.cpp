// fxrack shot: a PNG of the setup window's client area, and one clear line
// with exit code 2 for every bad call.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "winetest.h"

namespace {

// A file that cannot be opened yields an empty vector, so a missing output shows up as a size of 0
// in the callers' checks.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first byte is widened to unsigned before its shift, because a promoted int would overflow
// for values from 0x80 up. Bytes 00 00 01 2C give 256 + 44 = 300.
uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct FxrackWindow : ::testing::Test {
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all.
        if (!pluginBuilt("PELKO"))
            GTEST_SKIP() << "PELKO is not built";
    }
    ScratchDir dir;
};

TEST_F(FxrackWindow, WritesAPngOfTheClientAreaOfTheSlotsWindow)
{
    std::string output;
    const std::string png = dir.file("pelko.png");
    ASSERT_EQ(runFxrack({"shot", pluginPath("PELKO"), png, "--slot", "3", "--track", "8", "--set", "ringDepth=80"},
                        &output),
              0)
        << output;
    // Track 8 on the command line is expected as Output Track 1 in the title, and the gui test's
    // track 9 as Output Track 2.
    EXPECT_NE(output.find("\"Osma32 1.6 - Output Track 1\""), std::string::npos) << output;
    const std::vector<uint8_t> bytes = fileBytes(png);
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. This must
    // stop the test on failure, since the reads below index up to byte 23.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    // IHDR data begins at offset 16, after the signature, the chunk length and the chunk type:
    // width first, then height, both big-endian.
    const uint32_t width = bigEndian32(&bytes[16]), height = bigEndian32(&bytes[20]);
    EXPECT_NE(output.find(std::to_string(width) + " x " + std::to_string(height) + " pixels"), std::string::npos)
        << output;
    EXPECT_TRUE(width > 300 && width <= 350 && height > 180 && height <= 233) << width << " x " << height;
    // Nothing may remain under the output's name with .part added once the shot has succeeded.
    EXPECT_EQ(GetFileAttributesA((png + ".part").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FxrackWindow, BadCallsFailWithOneLineAndLeaveTheOutputAlone)
{
    const std::string png = dir.file("kept.png");
    // The temporary stream closes at the end of this statement, so the 11 bytes are on disk before
    // the first call runs.
    std::ofstream(png, std::ios::binary) << "old picture";
    const std::string plugin = pluginPath("PELKO");
    // Each case pairs a bad command line with the text its error line must contain, so the message
    // has to name the offending argument and not just fail.
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"shot", plugin}, "shot needs PLUGIN.dll OUT.png"},
        {{"shot", plugin, png, "--slot", "44"}, "--slot 44"},
        {{"shot", plugin, png, "--track", "-1"}, "--track -1"},
        {{"shot", plugin, png, "--slot"}, "--slot: needs a value"},
        {{"shot", plugin, png, "--set", "warp=9"}, "--set warp=9"},
        {{"shot", plugin, png, "--zoom"}, "--zoom: unknown option"},
        {{"shot", dir.file("missing.dll"), png}, "missing.dll"},
        {{"shot", plugin, dir.file("no-such-folder\\x.png")}, "x.png: cannot"},
        {{"gui", plugin, "extra"}, "gui needs PLUGIN.dll"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runFxrack(c.args, &output), 2) << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        // Still 11 bytes means that the old picture was neither truncated nor replaced, even by
        // the calls that name it as their output.
        EXPECT_EQ(fileBytes(png).size(), 11u) << c.mentions;
    }
}

// fxrack gui in its own process, driven through its window as a user would:
// its log shows every notification by name, and the edit reaches the block
// it saves at the end.
TEST_F(FxrackWindow, GuiLogsTheNotificationsOfItsSetupWindowAndSavesTheEdit)
{
    ScratchDir dir;
    // The plug-in under a name in another script, which the host window's title shows as it is.
    CreateDirectoryW(fxrack::widePath(dir.file("音声")).c_str(), nullptr);
    const std::string dll = dir.file("音声\\リング.dll");
    ASSERT_TRUE(CopyFileW(fxrack::widePath(pluginPath("PELKO")).c_str(), fxrack::widePath(dll).c_str(), FALSE));
    const std::string saved = dir.file("edited.blk");
    // The paths are quoted so that spaces do not split them. The string is not const because
    // CreateProcessW may write to its command line buffer.
    std::wstring line =
        fxrack::widePath("\"" + fxrackPath + "\" gui \"" + dll + "\" --track 9 --save-params \"" + saved + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // Polls up to 200 times, 25 ms apart, so about 5 seconds. The condition is evaluated once more
    // for the result, so it must be repeatable and must still hold on that second look.
    auto waitFor = [](auto found) {
        for (int i = 0; i < 200 && !found(); ++i)
            Sleep(25);
        return found();
    };
    HWND host = nullptr, setup = nullptr;
    EXPECT_TRUE(waitFor([&] { return (host = FindWindowA("FXRACKHOST", nullptr)) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return (setup = FindWindowA("FX32MODULE", nullptr)) != nullptr; }));
    HWND log = GetDlgItem(host, 1);
    auto logLines = [&] {
        std::vector<std::string> lines;
        const LRESULT count = SendMessageA(log, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // Across processes the list box answers in UTF-16.
            wchar_t text[512] = L"";
            // 511 characters and the terminator fill the buffer. A longer line is not fetched and
            // is listed as an empty string.
            if (SendMessageW(log, LB_GETTEXTLEN, i, 0) < 512)
                SendMessageW(log, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII names
            // searched for here.
            lines.push_back(std::string(text, text + wcslen(text)));
        }
        return lines;
    };
    // Searches the whole log from its start, so a match may stem from an earlier step than the one
    // just taken.
    auto logged = [&](const std::string& what) {
        for (const std::string& l : logLines())
            if (l.find(what) != std::string::npos)
                return true;
        return false;
    };
    // If either window is missing, the steps are skipped but the process is still waited for and
    // its handles closed.
    if (host && setup) {
        wchar_t hostTitle[512] = L"";
        GetWindowTextW(host, hostTitle, 512);
        EXPECT_TRUE(hostTitle == fxrack::widePath("fxrack - " + dll)) << fxrack::utf8Text(hostTitle);
        char title[128] = "";
        GetWindowTextA(setup, title, sizeof title);
        EXPECT_STREQ(title, "Osma32 1.6 - Output Track 2");
        EXPECT_TRUE(waitFor([&] { return logged("OrlToggleAccel  (setup window open)"); }));
        // The ring frequency typed and the field left: the setup window hears
        // the field's EN_KILLFOCUS.
        HWND frequency = GetDlgItem(setup, 1009);
        // Sent as a message because SetWindowText cannot change a control that belongs to another
        // process.
        SendMessageA(frequency, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("1234"));
        // Setting the text does not move the focus, so the notification is sent by hand.
        SendMessageA(setup, WM_COMMAND, MAKEWPARAM(1009, EN_KILLFOCUS), reinterpret_cast<LPARAM>(frequency));
        EXPECT_TRUE(waitFor([&] { return logged("OrlSetEDLModify") && logged("OrlReCueMT"); }));
        SendMessageA(setup, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        EXPECT_TRUE(waitFor([&] { return logged("OrlToggleMTPlay  (playing)"); }));
        SendMessageA(host, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(host, 3)));
        EXPECT_TRUE(waitFor([&] { return FindWindowA("FX32MODULE", nullptr) == nullptr; }));
        // One line comes from opening the setup window; the second must be there once it has
        // closed.
        int accels = 0;
        for (const std::string& l : logLines())
            accels += l.find("OrlToggleAccel") != std::string::npos;
        EXPECT_EQ(accels, 2);
        PostMessageA(host, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    // Starts nonzero so that a failed query cannot pass for a clean exit. After a timeout the code
    // is STILL_ACTIVE, which fails the check and ends the process below.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    if (code == STILL_ACTIVE)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const std::vector<uint8_t> block = fileBytes(saved);
    // 208 bytes precede the records and this plug-in's record takes 10, so 218 means one slot.
    ASSERT_EQ(block.size(), 218u);
    // The frequency is the record's first 16-bit field, low byte first: 1234 is D2 04, or 210 + 4
    // * 256.
    EXPECT_EQ(block[208] | block[209] << 8, 1234);
}

}  // namespace
