// The exports, slots and block framing, driven against the recording effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "hostfixture.h"
#include "paramblock.h"
#include "recording_effect.h"

namespace {

// The host member is built before SetUp runs, so any hook recorded while it is constructed is
// dropped and each test starts with an empty hookCalls. The library's state is global, so tests
// reach it directly and only one can run at a time in a process.
struct Framework : ::testing::Test {
    FakeHost host;
    void SetUp() override { hookCalls.clear(); }
    std::vector<HookCall> callsOf(const char* hook) const
    {
        std::vector<HookCall> found;
        for (const auto& c : hookCalls)
            if (c.hook == hook)
                found.push_back(c);
        return found;
    }
};

using Block = std::array<uint8_t, 208 + 4 * 44>;

// What the exports can change, as bytes: slots, window places, parameters,
// the library's copies and the hooks called.
std::vector<uint8_t> libraryState()
{
    // A flat byte snapshot, so that two states compare with a single ==. State that is not added
    // here can change without expectEveryExportDoesNothing noticing, so a new library global
    // belongs in this list.
    std::vector<uint8_t> bytes;
    auto add = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    add(SlotTable, sizeof SlotTable);
    add(&inUseCount, sizeof inUseCount);
    add(windowX.data(), sizeof windowX);
    add(windowY.data(), sizeof windowY);
    add(recordedValue, sizeof recordedValue);
    for (const uint32_t* v : {&librarySampleRate, &bufferSize, &playPositionCopy, &smptePositionCopy})
        add(v, sizeof *v);
    add(&processingFlag, sizeof processingFlag);
    // Only the number of recorded hooks goes in, which is enough to show that an export called
    // one.
    const size_t calls = hookCalls.size();
    add(&calls, sizeof calls);
    return bytes;
}

// Every export but FXInit, each with arguments under which it would act,
// must leave the library, the record, the block and the buffer alone.
void expectEveryExportDoesNothing(FXHostInfo& info)
{
    // These values would leave a trace if an export acted: the rate would reach librarySampleRate,
    // the positions their copies. The 16 bytes are the 8 samples of the buffer below, four stereo
    // frames of 16 bits, a format that passes the format gate.
    info.sampleRate = 96000;
    info.processMode = 1;
    info.bufferBytes = 16;
    info.channels = 2;
    info.bytesPerSample = 2;
    info.playPosition = 5;
    info.smptePosition = 6;
    Block received{};
    // The current tag, with slots 0 and 1 flagged in use, so that only the missing initialisation
    // can keep FXReceiveParams from taking the block.
    std::strcpy(reinterpret_cast<char*>(received.data()), "REC 2.0");
    received[32] = received[33] = 1;
    Block sent;
    std::vector<int16_t> buffer;
    struct Export {
        const char* name;
        int (*call)(std::vector<int16_t>&, const Block&, Block&);
    } exports[] = {
        {"FXShutDown", [](auto&, auto&, auto&) { return FXShutDown(); }},
        {"FXBegProcess", [](auto&, auto&, auto&) { return FXBegProcess(0); }},
        {"FXEndProcess", [](auto&, auto&, auto&) { return FXEndProcess(0); }},
        {"FXBegPreScan", [](auto&, auto&, auto&) { return FXBegPreScan(0); }},
        {"FXEndPreScan", [](auto&, auto&, auto&) { return FXEndPreScan(0); }},
        {"FXProcessBuffer", [](auto& b, auto&, auto&) { return FXProcessBuffer(0, b.data()); }},
        {"FXOpenSetup", [](auto&, auto&, auto&) { return FXOpenSetup(0); }},
        {"FXCloseSetup", [](auto&, auto&, auto&) { return FXCloseSetup(); }},
        {"FXGetNextParams", [](auto&, auto&, auto&) { return FXGetNextParams(); }},
        {"FXResetParams one", [](auto&, auto&, auto&) { return FXResetParams(0); }},
        {"FXResetParams all", [](auto&, auto&, auto&) { return FXResetParams(-1); }},
        {"FXLoadParams", [](auto&, auto&, auto&) { return FXLoadParams(); }},
        {"FXSaveParams", [](auto&, auto&, auto&) { return FXSaveParams(); }},
        {"FXReceiveParams", [](auto&, auto& r, auto&) { return FXReceiveParams(r.data(), 0); }},
        {"FXSendParams", [](auto&, auto&, auto& s) { return static_cast<int>(FXSendParams(s.data())); }},
        {"FXChangeRate", [](auto&, auto&, auto&) { return FXChangeRate(); }},
        {"FXChangeSMPTEPos", [](auto&, auto&, auto&) { return FXChangeSMPTEPos(); }},
        {"FXChangePalette", [](auto&, auto&, auto&) { return FXChangePalette(); }},
        {"FXChangeSamplePos", [](auto&, auto&, auto&) { return FXChangeSamplePos(); }},
        {"FXReCueMT", [](auto&, auto&, auto&) { return FXReCueMT(); }},
    };
    // Block, buffer and snapshots are renewed for each export, so that a change is reported under
    // the name of the call that made it and does not carry over to the next.
    for (const auto& e : exports) {
        sent.fill(0xee);
        buffer = {1, 2, 3, 4, 5, 6, 7, 8};
        const auto library = libraryState();
        const auto record = info;
        EXPECT_EQ(e.call(buffer, received, sent), 0) << e.name;
        EXPECT_EQ(libraryState(), library) << e.name;
        EXPECT_EQ(std::memcmp(&info, &record, sizeof info), 0) << e.name;
        EXPECT_EQ(buffer, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8})) << e.name;
        EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](uint8_t b) { return b == 0xee; })) << e.name;
    }
}

// First in this file, so that it runs before any FXInit of the program.
TEST(FrameworkLifecycle, EveryExportBeforeInitDoesNothing)
{
    // Guards the order this test depends on: once any FXInit has run in the program, the state
    // before initialisation cannot be observed any more.
    ASSERT_EQ(hostInfo, nullptr);
    FXHostInfo info{};
    expectEveryExportDoesNothing(info);
}

TEST(FrameworkLifecycle, EveryExportAfterShutDownDoesNothing)
{
    FakeHost host;
    host.reserve();
    host.reserve();
    recordedValue[1] = 321;
    FXShutDown();
    hookCalls.clear();
    expectEveryExportDoesNothing(host.info);
    // Shutting down leaves the slot table and the parameters as they were; the exports merely stop
    // acting on them.
    EXPECT_EQ(SlotTable[1], 1);
    EXPECT_EQ(recordedValue[1], 321);

    // A library initialised again starts afresh.
    FXInit(&host.info);
    // Slot 1 was still flagged after the shutdown, so a length of 0 here shows that FXInit itself
    // freed the slots.
    Block block{};
    EXPECT_EQ(FXSendParams(block.data()), 0u);
}

TEST(FrameworkInit, ReturnsTheNameFieldAndKeepsTheBytesAfterIt)
{
    FXHostInfo info{};
    // Filling the field with 'x' shows how far FXInit writes: "Recorder" takes bytes 0 to 7 and
    // its terminator byte 8, so byte 9 is the first that must survive.
    std::memset(info.effectName, 'x', sizeof info.effectName);
    info.sampleRate = 48000;
    char* name = FXInit(&info);
    EXPECT_EQ(name, reinterpret_cast<char*>(&info) + 20);
    EXPECT_STREQ(name, "Recorder");
    EXPECT_EQ(info.effectName[9], 'x');
    EXPECT_EQ(librarySampleRate, 48000u);
    EXPECT_EQ(processingFlag, 0);
    FXShutDown();
}

TEST_F(Framework, HandsOutSlotsLowestFirstUntilFull)
{
    for (int expected = 0; expected < 44; ++expected)
        EXPECT_EQ(host.reserve(), expected);
    // Slots 0 to 43 are taken by now. The 45th request must be refused before any hook runs, so
    // the effect never sees a slot outside its arrays.
    hookCalls.clear();
    EXPECT_EQ(host.reserve(), -1);
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_EQ(inUseCount, 44u);
}

TEST_F(Framework, ResetSlotIsHandedOutAgainWithDefaults)
{
    for (int i = 0; i < 10; ++i)
        host.reserve();
    recordedValue[5] = 99;
    windowX[5] = 17;
    hookCalls.clear();
    FXResetParams(5);
    EXPECT_EQ(inUseCount, 9u);
    // The order matters to an effect: its parameters are reset first, then what it holds for the
    // slot is released.
    EXPECT_EQ(hookCalls, (std::vector<HookCall>{{"reset", 5}, {"release", 5}}));
    EXPECT_EQ(recordedValue[5], recordedDefault);
    EXPECT_EQ(windowX[5], 200);
    // Slots 0 to 4 and 6 to 9 are still taken, so 5 is the lowest free one, and it is acquired
    // anew.
    EXPECT_EQ(host.reserve(), 5);
    EXPECT_EQ(inUseCount, 10u);
    EXPECT_EQ(callsOf("acquire"), (std::vector<HookCall>{{"acquire", 5}}));
}

TEST_F(Framework, ResetOfAFreeSlotStillLowersTheCount)
{
    host.reserve();
    host.reserve();
    windowY[30] = 5;
    // Slot 30 was never reserved, yet its window place returns to 200 and the count drops from 2
    // to 1.
    FXResetParams(30);
    EXPECT_EQ(inUseCount, 1u);
    EXPECT_EQ(windowY[30], 200);
    FXResetParams(30);
    // The first of these two calls brings the count to 0. The second must leave it there, because
    // an unsigned count would otherwise wrap to a huge value and every later reservation would be
    // refused.
    FXResetParams(30);
    EXPECT_EQ(inUseCount, 0u);
}

TEST_F(Framework, FullCountRefusesEvenWithAFreeEntry)
{
    // Sets the count alone and leaves the table empty, which shows that the count is tested as
    // well as the table's entries.
    inUseCount = 44;
    EXPECT_EQ(host.reserve(), -1);
    EXPECT_EQ(SlotTable[0], 0);
}

TEST_F(Framework, ResetAllFreesEverySlotWithoutRelease)
{
    for (int i = 0; i < 12; ++i)
        host.reserve();
    windowX[3] = 1;
    hookCalls.clear();
    FXResetParams(-1);
    EXPECT_EQ(inUseCount, 0u);
    // The reset hook runs for all 44 slots, not just the 12 reserved ones, and release runs for
    // none. An effect that holds memory for its slots cannot count on a release call here.
    EXPECT_EQ(callsOf("reset").size(), 44u);
    EXPECT_TRUE(callsOf("release").empty());
    for (int s = 0; s < 44; ++s) {
        EXPECT_EQ(SlotTable[s], 0);
        EXPECT_EQ(windowX[s], 200);
    }
    EXPECT_EQ(host.reserve(), 0);
}

TEST_F(Framework, SlotArgumentsOutsideTheTableAreIgnored)
{
    host.reserve();
    hookCalls.clear();
    std::vector<int16_t> buffer(8, 100);
    // -1 is left out because FXResetParams takes it to mean every slot. 44 is the first index past
    // the table, and INT32_MIN catches a check that negates or offsets the argument.
    for (int bad : {-2, 44, 1000, INT32_MIN}) {
        FXResetParams(bad);
        FXBegProcess(bad);
        FXEndProcess(bad);
        FXOpenSetup(bad);
        EXPECT_EQ(host.process(bad, buffer, 0), 0);
    }
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_EQ(inUseCount, 1u);
}

TEST_F(Framework, FormatGatePassesAllButStereoAndOddWidthsThrough)
{
    struct Case {
        uint32_t channels, bytesPerSample;
        bool processed;
    } cases[] = {{1, 2, false}, {0, 2, false}, {3, 2, false}, {4, 4, false}, {8, 2, false}, {2, 1, false},
                 {2, 3, false}, {2, 8, false}, {2, 2, true},  {2, 4, true}};
    for (const auto& c : cases) {
        hookCalls.clear();
        // 48 bytes make whole frames in both accepted formats: 12 of stereo 16-bit, 6 of stereo
        // 32-bit. The bytes stay the same even when processed, so the result and the hook count
        // are what tell the cases apart.
        std::vector<uint8_t> bytes(48, 0x5a);
        host.info.bufferBytes = 48;
        host.info.channels = c.channels;
        host.info.bytesPerSample = c.bytesPerSample;
        // No slot has been reserved, so this also shows that processing does not ask whether the
        // slot is in use.
        const int result = FXProcessBuffer(0, bytes.data());
        EXPECT_EQ(result, c.processed ? 1 : 0) << c.channels << "x" << c.bytesPerSample;
        EXPECT_EQ(hookCalls.size(), c.processed ? 1u : 0u);
        EXPECT_EQ(bytes, std::vector<uint8_t>(48, 0x5a));
    }
}

TEST_F(Framework, ProcessingFlagFollowsBeginAndEnd)
{
    host.info.processMode = 1;
    // An end without a begin still reaches the effect, as the first entry of the expected hook
    // list shows, and leaves the flag at 0.
    FXEndProcess(0);
    EXPECT_EQ(processingFlag, 0);
    FXBegProcess(3);
    EXPECT_EQ(processingFlag, 1);
    FXEndProcess(3);
    EXPECT_EQ(processingFlag, 0);
    EXPECT_EQ(hookCalls, (std::vector<HookCall>{{"end", 0}, {"begin", 3}, {"end", 3}}));
}

TEST_F(Framework, RateChangeCopiesTheRateAndTellsTheEffect)
{
    host.info.sampleRate = 96000;
    FXChangeRate();
    EXPECT_EQ(librarySampleRate, 96000u);
    // The hook carries -1 in place of a slot, as the rate belongs to the whole library.
    EXPECT_EQ(hookCalls, (std::vector<HookCall>{{"rate", -1}}));
}

TEST_F(Framework, SendWithNoSlotInUseLeavesTheBlockAlone)
{
    Block block;
    block.fill(0xee);
    EXPECT_EQ(FXSendParams(block.data()), 0u);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xee; }));
}

// Resetting a free slot lowers the count below the slots in use; the block
// must still hold them, or the host stores a project without them.
TEST_F(Framework, SendWritesTheSlotsInUseWhateverTheCount)
{
    host.reserve();
    host.reserve();
    recordedValue[0] = 0x4321;
    // The count goes 2, 1, 0 while slot 0 stays in use.
    FXResetParams(1);
    FXResetParams(1);
    ASSERT_EQ(inUseCount, 0u);
    Block block{};
    // The length reaches to the end of the highest slot in use: for slot 0 that is the 208 bytes
    // before the records and one record of 4.
    EXPECT_EQ(FXSendParams(block.data()), 208u + 4);
    EXPECT_EQ(block[32], 1);
    EXPECT_EQ(readLe16(&block[208]), 0x4321);
}

TEST_F(Framework, SendWritesTagFlagsAndRecordsAtTheirSlots)
{
    for (int i = 0; i < 6; ++i)
        host.reserve();
    // Leaves slot 5 alone in use, so that its record must sit at its own place rather than be
    // packed to the front.
    for (int s : {0, 1, 2, 3, 4})
        FXResetParams(s);
    recordedValue[5] = 0x1234;
    Block block;
    block.fill(0xee);
    // Five free slots precede slot 5 and still take up room: 208 + 4 * 6 = 232 bytes, with the
    // record at 228.
    EXPECT_EQ(FXSendParams(block.data()), 208u + 4 * 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "REC 2.0");
    EXPECT_EQ(block[8], 0xee);  // the rest of the tag area is not written
    for (int s = 0; s < 44; ++s)
        EXPECT_EQ(block[32 + s], s == 5 ? 1 : 0) << s;
    // The flags fill bytes 32 to 75, one for each slot, so byte 76 is the first after them and is
    // not written.
    EXPECT_EQ(block[76], 0xee);
    EXPECT_EQ(readLe16(&block[208 + 4 * 5]), 0x1234);
    EXPECT_EQ(block[208], 0xee);  // free slots get no record
}

TEST_F(Framework, BlockRoundTripsIntoAFreshLibrary)
{
    for (int i = 0; i < 44; ++i)
        host.reserve();
    // Frees 0, 3, 6 and so on up to 42, which is 15 slots. Slot 43 stays in use, so the block has
    // its full length of 384 bytes.
    for (int s = 0; s < 44; s += 3)
        FXResetParams(s);
    // Freed slots get a value too. It must not travel, so on the other side they show the default.
    for (int s = 0; s < 44; ++s)
        recordedValue[s] = static_cast<int16_t>(100 + s);
    Block block{};
    const uint32_t length = FXSendParams(block.data());
    EXPECT_EQ(length, 208u + 4 * 44);

    FakeHost fresh;
    hookCalls.clear();
    // Other tests pass 0 as the second argument and their blocks are read just the same, so it
    // does not limit what is taken from the block.
    FXReceiveParams(block.data(), 0x7fffffff);
    EXPECT_EQ(inUseCount, 44u - 15);
    for (int s = 0; s < 44; ++s) {
        EXPECT_EQ(SlotTable[s], s % 3 ? 1 : 0);
        EXPECT_EQ(recordedValue[s], s % 3 ? 100 + s : recordedDefault);
    }
    // Slot 0 is free in the block, so slot 1 comes first. Its parameters are read before it is
    // acquired, so an effect can rely on them in its acquire hook.
    EXPECT_EQ(hookCalls[0], (HookCall{"read", 1}));
    EXPECT_EQ(hookCalls[1], (HookCall{"acquire", 1}));
}

TEST_F(Framework, NearMissTagsAreIgnored)
{
    // Each tag misses by case, by length or by a trailing character. "REC 2" and "REC 2.01" begin
    // with the older tag "REC", so they also show that the whole string is compared and not a
    // prefix.
    for (const char* tag : {"rec 2.0", "REC 2.0 ", "REC 2", "REC 2.01", "RE", ""}) {
        Block block{};
        std::strcpy(reinterpret_cast<char*>(block.data()), tag);
        block[32] = 1;
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(SlotTable[0], 0) << tag;
        EXPECT_EQ(inUseCount, 0u) << tag;
    }
    EXPECT_TRUE(hookCalls.empty());
}

TEST_F(Framework, OlderFormatCoversSlotsBelow32Only)
{
    for (int i = 0; i < 44; ++i)
        host.reserve();
    recordedValue[40] = 40;
    Block block{};
    // The bare tag selects the older layout: flags from byte 32 as before, but records from byte
    // 160, where slot 2 has its value at 160 + 2 * 2 = 164.
    std::strcpy(reinterpret_cast<char*>(block.data()), "REC");
    block[32 + 2] = 1;
    writeLe16(&block[160 + 2 * 2], 222);
    hookCalls.clear();
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(SlotTable[2], 1);
    // Slot 3 was in use and is cleared by the zero flag in the block, while slot 40 lies beyond
    // this format and keeps both its flag and its value.
    EXPECT_EQ(SlotTable[3], 0);
    EXPECT_EQ(SlotTable[40], 1);
    EXPECT_EQ(recordedValue[2], 222);
    EXPECT_EQ(recordedValue[40], 40);
    // Slot 2 was in use already, and receiving it still raises the count from 44 to 45.
    EXPECT_EQ(inUseCount, 45u);  // adds, never subtracts
    EXPECT_EQ(hookCalls, (std::vector<HookCall>{{"read", 2}, {"acquire", 2}}));
}

TEST_F(Framework, OddFlagBytesAreKeptButNeverInUse)
{
    host.reserve();
    Block block{};
    std::strcpy(reinterpret_cast<char*>(block.data()), "REC 2.0");
    block[32 + 0] = 1;
    // Only a flag of exactly 1 means in use. The table's entries are signed, so 0xff is held as -1
    // and goes out again as 0xff.
    block[32 + 1] = 0xff;
    block[32 + 2] = 2;
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(SlotTable[1], -1);
    EXPECT_EQ(SlotTable[2], 2);
    // Any entry other than 0 is passed over when a slot is sought, so slots 1 and 2 are not handed
    // out although they are not in use.
    EXPECT_EQ(host.reserve(), 3);
    Block out{};
    // Slot 3 is now the highest in use, which gives four records.
    EXPECT_EQ(FXSendParams(out.data()), 208u + 4 * 4);
    EXPECT_EQ(out[33], 0xff);
    EXPECT_EQ(out[34], 2);
}

}  // namespace
