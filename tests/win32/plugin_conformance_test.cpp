// What every plug-in library must answer at its exports, checked through the
// built DLLs.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "winetest.h"

namespace {

// What differs between the libraries. recordSize is the number of bytes one slot adds to the
// parameter block, so the block lengths expected below are computed from it.
struct Library {
    const char* file;
    const char* effectName;
    const char* tag;
    uint32_t recordSize;
    int processedResult;  // what FXProcessBuffer returns for a buffer it processes
};

const Library libraries[] = {
    {"PELKO", "Ring Modulator", "RING MOD 1.4", 10, 0},
    {"LUMBARON", "Tremolo/Autopan", "TREMOLO/PAN 1.4", 8, 0},
    {"TALVEN", "Delay/Filter/Gate", "Delay 1.1", 20, 1},
    {"VIREL", "Tape/Tube Saturation", "Sat 1.1", 12, 0},
};

struct Conformance : ::testing::TestWithParam<Library> {
    void SetUp() override
    {
        if (!pluginBuilt(GetParam().file))
            GTEST_SKIP() << GetParam().file << " is not built";
    }
};

TEST_P(Conformance, ExportsExactlyTheTwentyNamesAtTheirOrdinals)
{
    fxrack::Plugin plugin;
    std::string why;
    ASSERT_TRUE(plugin.load(pluginPath(GetParam().file), &why)) << why;
    std::set<std::pair<std::string, int>> found, expected;
    for (const auto& e : fxrack::moduleExports(plugin.module))
        found.insert({e.name, e.ordinal});
    for (const auto& e : fxExportNames)
        expected.insert({e.name, e.ordinal});
    EXPECT_EQ(found, expected);

    // The ordinal range 10 to 105 is declared, with only those twenty filled.
    auto base = reinterpret_cast<const uint8_t*>(plugin.module);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    auto dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
        base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    EXPECT_EQ(dir->Base, 10u);
    EXPECT_EQ(dir->NumberOfFunctions, 96u);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + dir->Name), (std::string(GetParam().file) + ".dll").c_str());
    auto functions = reinterpret_cast<const DWORD*>(base + dir->AddressOfFunctions);
    EXPECT_EQ(std::count_if(functions, functions + dir->NumberOfFunctions, [](DWORD rva) { return rva != 0; }), 20);
}

TEST_P(Conformance, ImportsOnlySystemLibraries)
{
    fxrack::Plugin plugin;
    std::string why;
    ASSERT_TRUE(plugin.load(pluginPath(GetParam().file), &why)) << why;
    const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MSVCRT.DLL",
                                          "COMCTL32.DLL", "ADVAPI32.DLL"};
    for (std::string dll : fxrack::moduleImports(plugin.module)) {
        std::transform(dll.begin(), dll.end(), dll.begin(), ::toupper);
        EXPECT_TRUE(system.count(dll)) << dll;
    }
}

TEST_P(Conformance, InitReturnsTheNameInTheRecord)
{
    LoadedPlugin p(GetParam().file);
    ASSERT_TRUE(p.name);
    // Compares addresses, not text: the returned pointer must lie inside the host's own record, 20
    // bytes from its start.
    EXPECT_EQ(p.name, reinterpret_cast<char*>(&p.info) + 20);
    EXPECT_STREQ(p.name, GetParam().effectName);
}

TEST_P(Conformance, GatePassesAllButStereoAndOtherWidthsThrough)
{
    LoadedPlugin p(GetParam().file);
    const int slot = p.reserve();
    p.fx().FXBegProcess(slot);
    // Just stereo with 2 or 4 bytes per sample is processed. For three of the libraries processing
    // also returns 0, so the result alone cannot tell the two outcomes apart and the buffer is
    // compared as well.
    struct Case {
        uint32_t channels, bytesPerSample;
        int expected;
    } cases[] = {{1, 2, 0}, {1, 4, 0}, {3, 2, 0}, {4, 4, 0}, {6, 2, 0}, {2, 1, 0}, {2, 3, 0},
                 {2, 2, GetParam().processedResult}, {2, 4, GetParam().processedResult}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(4096);
        // 31 is odd, so the pattern runs through all 256 byte values before it repeats, and an
        // altered or shifted byte is easily noticed.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        const auto before = bytes;
        p.info.bufferBytes = static_cast<uint32_t>(bytes.size());
        p.info.channels = c.channels;
        p.info.bytesPerSample = c.bytesPerSample;
        EXPECT_EQ(p.fx().FXProcessBuffer(slot, bytes.data()), c.expected) << c.channels << "x" << c.bytesPerSample;
        // For the processed formats just the return value is checked here, since the effect may
        // change the samples.
        if (c.channels != 2 || (c.bytesPerSample != 2 && c.bytesPerSample != 4)) {
            EXPECT_EQ(bytes, before);
        }
    }
    p.fx().FXEndProcess(slot);
}

// A byte count with its sign bit set (a host's -8, or 2^31) leaves the
// buffer alone: one page of samples with nothing readable after it, so a
// routine that walked the count would fault.
TEST_P(Conformance, NegativeByteCountLeavesTheBufferAlone)
{
    LoadedPlugin p(GetParam().file);
    const int slot = p.reserve();
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DWORD page = system.dwPageSize;
    auto* pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(pages);
    DWORD former;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &former));
    for (DWORD i = 0; i < page; ++i)
        pages[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<uint8_t> before(pages, pages + page);
    p.fx().FXBegProcess(slot);
    for (uint32_t bytesPerSample : {2u, 4u}) {
        for (uint32_t bytes : {0xfffffff8u, 0x80000000u}) {
            p.info.bufferBytes = bytes;
            p.info.channels = 2;
            p.info.bytesPerSample = bytesPerSample;
            EXPECT_EQ(p.fx().FXProcessBuffer(slot, pages), 0) << bytes << " bytes of " << bytesPerSample;
            EXPECT_TRUE(std::equal(before.begin(), before.end(), pages)) << bytes << " bytes of " << bytesPerSample;
        }
    }
    p.fx().FXEndProcess(slot);
    VirtualFree(pages, 0, MEM_RELEASE);
}

// Loaded once and started and stopped as a host does when projects are
// opened and closed, a library keeps nothing of a cycle: its palette, DC,
// bitmaps and per-slot memory all go at FXShutDown. Between cycles the
// thread looks at its messages, as a host's window thread always does: Wine
// keeps the X server's notices of the palette window's creation and
// destruction for the thread until then, a few hundred bytes a cycle that
// the host's own windows would leave as well.
TEST_P(Conformance, InitAndShutDownCyclesLeaveMemoryFlat)
{
    fxrack::Plugin plugin;
    std::string why;
    ASSERT_TRUE(plugin.load(pluginPath(GetParam().file), &why)) << why;
    FXHostInfo info = fxrack::defaultHostInfo(44100);
    const auto cycle = [&] {
        plugin.fx.FXInit(&info);
        plugin.fx.FXGetNextParams();
        plugin.fx.FXShutDown();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    };
    const auto committed = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
        return counters.PagefileUsage;
    };
    for (int i = 0; i < 100; ++i)
        cycle();
    const size_t before = committed();
    constexpr int cycles = 800;
    for (int i = 0; i < cycles; ++i)
        cycle();
    const size_t after = committed();
    // 50 bytes a cycle; the heap grows in steps of a few pages.
    EXPECT_LT(after > before ? after - before : 0, size_t{cycles} * 50) << before << " -> " << after;
}

// Without a host record every export leaves the block, the buffer and the
// slots alone, before FXInit as after FXShutDown.
void callEveryExport(const fxrack::PluginExports& fx, FXHostInfo& info, const char* tag, const char* when)
{
    std::vector<uint8_t> received(fxrack::blockBufferSize, 0);
    std::strcpy(reinterpret_cast<char*>(received.data()), tag);
    received[32] = received[33] = 1;
    std::vector<uint8_t> sent(fxrack::blockBufferSize, 0xee);
    std::vector<int16_t> buffer(64, 1000);
    info.slot = 77;
    info.bufferBytes = 128;
    info.channels = 2;
    info.bytesPerSample = 2;
    fx.FXBegProcess(0);
    EXPECT_EQ(fx.FXProcessBuffer(0, buffer.data()), 0) << when;
    fx.FXEndProcess(0);
    fx.FXBegPreScan(0);
    fx.FXEndPreScan(0);
    fx.FXOpenSetup(0);
    fx.FXCloseSetup();
    fx.FXGetNextParams();
    fx.FXResetParams(0);
    fx.FXResetParams(-1);
    fx.FXLoadParams();
    fx.FXSaveParams();
    fx.FXReceiveParams(received.data(), 0);
    EXPECT_EQ(fx.FXSendParams(sent.data()), 0u) << when;
    fx.FXChangeRate();
    fx.FXChangeSMPTEPos();
    fx.FXChangePalette();
    fx.FXChangeSamplePos();
    fx.FXReCueMT();
    fx.FXShutDown();
    EXPECT_EQ(info.slot, 77) << when;
    EXPECT_EQ(buffer, std::vector<int16_t>(64, 1000)) << when;
    EXPECT_EQ(sent, std::vector<uint8_t>(fxrack::blockBufferSize, 0xee)) << when;
}

TEST_P(Conformance, ExportsWithoutAHostRecordDoNothing)
{
    fxrack::Plugin plugin;
    std::string why;
    ASSERT_TRUE(plugin.load(pluginPath(GetParam().file), &why)) << why;
    FXHostInfo info = fxrack::defaultHostInfo(44100);
    callEveryExport(plugin.fx, info, GetParam().tag, "before FXInit");

    plugin.fx.FXInit(&info);
    plugin.fx.FXGetNextParams();
    plugin.fx.FXShutDown();
    callEveryExport(plugin.fx, info, GetParam().tag, "after FXShutDown");
}

TEST_P(Conformance, BlockLengthFollowsTheHighestSlotInUse)
{
    LoadedPlugin p(GetParam().file);
    std::vector<uint8_t> block(fxrack::blockBufferSize, 0xee);
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 0u);
    EXPECT_EQ(block[0], 0xee);
    const uint32_t R = GetParam().recordSize;
    EXPECT_EQ(p.reserve(), 0);
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 208 + R);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), GetParam().tag);
    EXPECT_EQ(p.reserve(), 1);
    EXPECT_EQ(p.fx().FXSendParams(block.data()), 208 + 2 * R);
}

TEST_P(Conformance, SlotsRunOutAfterFortyFour)
{
    LoadedPlugin p(GetParam().file);
    for (int expected = 0; expected < 44; ++expected)
        ASSERT_EQ(p.reserve(), expected);
    // A full table is reported as slot -1. Resetting slot 5 frees just that one, so it is handed
    // out next; resetting -1 frees them all, and numbering starts again at 0.
    EXPECT_EQ(p.reserve(), -1);
    p.fx().FXResetParams(5);
    EXPECT_EQ(p.reserve(), 5);
    p.fx().FXResetParams(-1);
    EXPECT_EQ(p.reserve(), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, Conformance, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
