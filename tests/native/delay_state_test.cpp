// The delay's per-slot memory: lines that follow slots and the sample rate,
// what FXBegProcess and the clearing operations reset, and the results of
// FXProcessBuffer.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "delay_fixture.h"
#include "paramblock.h"

namespace {

// Checks the state the delay keeps for each slot by driving it through its host calls and then
// looking straight at the lines, EQ history and gate. The usual pattern is to fill the lines with
// a non-zero value, make one call, and test whether the lines are gone, zeroed or untouched. One
// test makes such calls while a second thread processes the slot; the last ones cover return
// values, slots without lines and extreme settings. The tests write `delayParams` and `host.info`
// directly, so these must be set before the call that reads them.
bool allZero(const DelayLinePair& pair)
{
    // Compared by value, so -0.0 counts as zero, and a pair of length 0 passes.
    for (uint32_t i = 0; i < pair.length; ++i)
        if (pair.line[0][i] != 0 || pair.line[1][i] != 0)
            return false;
    return true;
}

// Every entry written, as processing with the longest delay leaves them.
void fill(DelayLinePair& pair, double v)
{
    for (uint32_t i = 0; i < pair.length; ++i)
        pair.line[0][i] = pair.line[1][i] = v;
    // Kept in step with the entries, so that a clear going by `written` has the whole line to
    // cover.
    pair.written = pair.length;
}

TEST_F(DelaySlot, AcquiredLinesHoldTwoAndAHalfSecondsOfZeros)
{
    // Fatal on failure, because the checks below dereference the pair.
    ASSERT_NE(delayLinesOf(slot), nullptr);
    EXPECT_EQ(delayLinesOf(slot)->length, 110250u);
    EXPECT_EQ(delayLinesOf(slot)->sampleRate, 44100u);
    EXPECT_TRUE(allZero(*delayLinesOf(slot)));
    // Slot 1 was not reserved, so it must hold no lines.
    EXPECT_EQ(delayLinesOf(1), nullptr);
}

TEST_F(DelaySlot, RateChangeGivesEverySlotInUseNewZeroLines)
{
    const int second = host.reserve();
    const int freed = host.reserve();
    // Freed before the first rate change: a slot that is out of use must not get lines from it.
    FXResetParams(freed);
    // The length is 2.5 times the rate, rounded down: 22051 gives 55127.5 and so 55127, and 1
    // gives 2. A length of 0 stands for no lines at all. The repeated 48000 checks that an
    // unchanged rate still leaves zeros, and the closing 44100 that lines return to slots that had
    // lost them.
    struct Case {
        uint32_t rate, length;
    } cases[] = {{48000, 120000}, {48000, 120000}, {22051, 55127}, {1, 2}, {0, 0}, {4294967295u, 0}, {44100, 110250}};
    for (const auto& c : cases) {
        // The slots get different non-zero values, so old contents would show as a failure; after
        // a case without lines there is nothing to fill.
        for (const int s : {slot, second})
            if (delayLinesOf(s))
                fill(*delayLinesOf(s), s + 1);
        host.info.sampleRate = c.rate;
        FXChangeRate();
        for (const int s : {slot, second}) {
            const DelayLinePair* pair = delayLinesOf(s);
            ASSERT_EQ(pair == nullptr, c.length == 0) << c.rate;
            if (pair) {
                EXPECT_EQ(pair->length, c.length) << c.rate;
                EXPECT_EQ(pair->sampleRate, c.rate) << c.rate;
                EXPECT_TRUE(allZero(*pair)) << c.rate;
            }
        }
        EXPECT_EQ(delayLinesOf(freed), nullptr) << c.rate;
    }
}

TEST_F(DelaySlot, ResetOfOneSlotFreesItsLinesAndKeepsHistoryAndGate)
{
    slotInstance<DelayInstance>(slot).history.out[1][0] = 5;
    slotInstance<DelayInstance>(slot).gate = GateState{1, 0, 3};
    FXResetParams(slot);
    EXPECT_EQ(delayLinesOf(slot), nullptr);
    EXPECT_EQ(slotInstance<DelayInstance>(slot).history.out[1][0], 5);
    EXPECT_EQ(slotInstance<DelayInstance>(slot).gate.count, 3);
    // The reset made the slot free again, so the next reservation hands out the same one, with
    // lines of full length.
    EXPECT_EQ(host.reserve(), slot);
    EXPECT_EQ(delayLinesOf(slot)->length, 110250u);
}

TEST_F(DelaySlot, ReceivedBlockAcquiresLinesForItsSlots)
{
    std::vector<uint8_t> block(208 + 20 * 44);
    std::strcpy(reinterpret_cast<char*>(block.data()), "Delay 1.1");
    // The bytes from offset 32 mark the slots in use, one byte for each slot; here slot 3, and
    // `slot` further down.
    block[32 + 3] = 1;
    fill(*delayLinesOf(slot), 7);
    const DelayLinePair* held = delayLinesOf(slot);
    block[32 + slot] = 1;
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(delayLinesOf(3)->length, 110250u);
    // Acquired again at the same rate: the same pair, zeroed in place.
    EXPECT_EQ(delayLinesOf(slot), held);
    EXPECT_TRUE(allZero(*delayLinesOf(slot)));
}

TEST_F(DelaySlot, BeginProcessSetsFullScaleAndClearsOnlyThatSlotsLines)
{
    const int other = host.reserve();
    // Only width 2 gives the 16-bit scale of 32768; widths 3 and 4 both give the 24-bit scale of
    // 8388608.
    for (const uint32_t width : {2u, 4u, 3u}) {
        fill(*delayLinesOf(slot), 9);
        fill(*delayLinesOf(other), 9);
        slotInstance<DelayInstance>(slot).history.in[0][1] = 4;
        slotInstance<DelayInstance>(slot).gate = GateState{1, 0, 77};
        begin(width);
        EXPECT_EQ(fullScale, width == 2 ? 32768.0 : 8388608.0);
        EXPECT_TRUE(allZero(*delayLinesOf(slot)));
        // The last entry stands for the rest: a clear that reached the other slot would have
        // zeroed it.
        EXPECT_EQ(delayLinesOf(other)->line[0][delayLinesOf(other)->length - 1], 9);
        EXPECT_EQ(slotInstance<DelayInstance>(slot).history.in[0][1], 4);
        EXPECT_EQ(slotInstance<DelayInstance>(slot).gate.count, 77);
    }
}

TEST_F(DelaySlot, ClearingOperations)
{
    DelayLinePair& lines = *delayLinesOf(slot);
    fill(lines, -1);
    // A 333 ms trackbar move clears two eighths of a second: 2 x R bytes.
    delayClearLineStart(slot, 2 * 44100);
    // The count is in bytes and an entry takes 8, so 88200 bytes are 11025 entries: index 11024 is
    // zero and 11025 keeps its -1.
    EXPECT_EQ(lines.line[0][2 * 44100 / 8 - 1], 0);
    EXPECT_EQ(lines.line[1][2 * 44100 / 8 - 1], 0);
    EXPECT_EQ(lines.line[0][2 * 44100 / 8], -1);
    // 2^31 bytes would be 268435456 entries against the 110250 that exist, so the call has to stop
    // at the end of the line.
    delayClearLineStart(slot, 1u << 31);  // more than the line: the whole line
    EXPECT_TRUE(allZero(lines));
    fill(lines, -1);
    delayClearLines(slot);
    EXPECT_TRUE(allZero(lines));
    // Nothing to compare here: both calls pass by returning without touching memory.
    delayClearLines(20);  // a slot without lines
    delayClearLineStart(20, 100);

    slotInstance<DelayInstance>(slot).history = EqHistory{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
    delayClearHistory(slot);
    const EqHistory zero{};
    EXPECT_EQ(std::memcmp(&slotInstance<DelayInstance>(slot).history, &zero, sizeof zero), 0);
}

// The host is meant to keep these calls apart from processing; one that
// does not must still find the library standing (the address sanitizer
// watches every access to the lines). Each case runs its call over and over
// on this thread while a second thread processes the slot with the longest
// delay, so that its buffers write all of the line.
TEST_F(DelaySlot, BlocksRatesAndResetsWhileAnotherThreadProcesses)
{
    std::vector<uint8_t> block(208 + 20 * 44);
    // Set before FXSendParams, so that the block carries these values and each FXReceiveParams
    // below brings them back.
    delayParams.delayTime[slot] = 2500;
    delayParams.eqType[slot] = 1;
    delayParams.feedback[slot] = 900;
    ASSERT_NE(FXSendParams(block.data()), 0u);
    struct Case {
        const char* what;
        std::function<void(int)> call;
    } cases[] = {
        {"a preset at the same rate", [&](int) { FXReceiveParams(block.data(), 0); }},
        {"the rate between 44100 and 48000",
         [&](int i) {
             host.info.sampleRate = i % 2 ? 48000 : 44100;
             FXChangeRate();
         }},
        {"the slot reset and received again",
         [&](int) {
             FXResetParams(slot);
             FXReceiveParams(block.data(), 0);
         }},
    };
    for (const auto& c : cases) {
        begin(4);
        std::atomic<bool> done{false};
        std::atomic<uint32_t> buffers{0};
        std::thread processing([&] {
            auto buffer = frames<int32_t>(256);
            for (uint32_t position = 0; !done; position += 256) {
                // Spreads the samples over -1000000 to 1000000, inside the 24-bit full scale.
                for (size_t i = 0; i < buffer.size(); ++i)
                    buffer[i] = static_cast<int32_t>((position + i) * 7919 % 2000001) - 1000000;
                host.info.bufferBytes = static_cast<uint32_t>(buffer.size() * sizeof(int32_t));
                host.info.bufferPosition = position;
                FXProcessBuffer(slot, buffer.data());
                ++buffers;
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        int calls = 0;
        // Runs for at least 400 ms and until 1000 buffers are through, so the calls really overlap
        // with processing even on a slow machine.
        while (std::chrono::steady_clock::now() < until || buffers < 1000)
            c.call(calls++);
        done = true;
        // Joined before FXEndProcess, so that no buffer is in progress when processing ends; after
        // it no pair may be left in `retired`.
        processing.join();
        FXEndProcess(slot);
        EXPECT_EQ(slotInstance<DelayInstance>(slot).lines.retired.load(), nullptr) << c.what;
        EXPECT_GT(calls, 100) << c.what;
        // Afterwards the slot sounds as it does on one thread.
        host.info.sampleRate = 44100;
        FXChangeRate();
        delayParams.delayTime[slot] = 10;
        delayParams.eqType[slot] = 0;
        delayParams.wetLevel[slot] = 100;
        SetUp();
        begin(2);
        auto in = frames<int16_t>(500);
        in[0] = 9000;
        const auto out = render(in);
        // The impulse in frame 0 must come back at its full value in frame 440, which is index 880
        // in interleaved stereo.
        EXPECT_EQ(out[2 * 440], 9000) << c.what;
        // Puts the long delay and the EQ back for the next case; the rate case receives no block
        // that would do it.
        delayParams.delayTime[slot] = 2500;
        delayParams.eqType[slot] = 1;
    }
}

TEST_F(DelaySlot, ProcessBufferResults)
{
    begin(2);
    // Bypass and missing lines still count as success (1); only the formats not handled, mono and
    // 24-bit, give 0.
    struct Case {
        const char* what;
        int slot;
        uint32_t channels, width;
        int16_t bypass;
        int result;
    } cases[] = {
        {"stereo 16", slot, 2, 2, 0, 1}, {"stereo 32", slot, 2, 4, 0, 1}, {"bypassed", slot, 2, 2, 1, 1},
        {"no lines", 9, 2, 2, 0, 1},     {"mono", slot, 1, 2, 0, 0},      {"24-bit", slot, 2, 3, 0, 0},
    };
    for (const auto& c : cases) {
        delayParams.bypass[c.slot] = c.bypass;
        // 96 bytes make whole frames in every case: 24, 12, 48 and 16 frames for stereo 16, stereo
        // 32, mono 16 and stereo 24.
        std::vector<uint8_t> buffer(96, 0x55);
        host.info.bufferBytes = 96;
        host.info.channels = c.channels;
        host.info.bytesPerSample = c.width;
        EXPECT_EQ(FXProcessBuffer(c.slot, buffer.data()), c.result) << c.what;
    }
}

TEST_F(DelaySlot, SlotWithoutLinesPassesBuffersUnchanged)
{
    begin(2);
    // This slot is not reserved, so it has no lines.
    const int never = 9;
    const auto in = frames<int16_t>(300, 12000, -12000);
    auto buffer = in;
    EXPECT_EQ(host.process(never, buffer, 0), 1);
    EXPECT_EQ(buffer, in);
    // Also without a delay time: an instance the host never set up is left alone.
    delayParams.delayTime[never] = 0;
    EXPECT_EQ(host.process(never, buffer, 0), 1);
    EXPECT_EQ(buffer, in);
}

// Stored values outside the ranges, at extreme rates: no access outside the
// lines (the sanitizers watch), no undefined conversion, a defined result.
TEST_F(DelaySlot, ExtremeValuesAndRatesStayInsideTheLines)
{
    auto in = frames<int32_t>(9000, INT32_MAX, INT32_MIN);
    // Dividing before negating keeps INT32_MIN from overflowing. The odd step reaches both
    // channels in turn.
    for (size_t i = 0; i < in.size(); i += 5)
        in[i] = -(in[i] / 3);
    const int16_t extremes[] = {-32768, -1, 0, 1, 32767};
    // At the three lowest rates the line is far shorter than the 9000 frames, so one buffer runs
    // round it many times.
    for (const uint32_t rate : {1u, 3u, 999u, 44100u, 192000u}) {
        host.info.sampleRate = rate;
        FXChangeRate();
        for (const int16_t v : extremes) {
            for (const int16_t type : {0, 1, 2}) {
                delayParams.delayTime[slot] = v;
                delayParams.feedback[slot] = v;
                delayParams.eqFreq[slot] = v;
                delayParams.eqType[slot] = type;
                delayParams.gateThreshold[slot] = v == 0 ? 700 : v;
                delayParams.gateAttack[slot] = v;
                delayParams.gateRelease[slot] = v;
                delayParams.dryLevel[slot] = v;
                delayParams.wetLevel[slot] = v == 32767 ? 112 : v;
                auto b32 = in;
                // The position lies 4096 frames before 2^32, so it wraps inside the buffer.
                EXPECT_EQ(host.process(slot, b32, 0xfffff000u), 1);
                // The 16-bit pass takes the upper halves of the 32-bit output and runs on the
                // state which that pass left.
                std::vector<int16_t> b16(b32.size());
                for (size_t i = 0; i < b16.size(); ++i)
                    b16[i] = static_cast<int16_t>(b32[i] >> 16);
                EXPECT_EQ(host.process(slot, b16, 0xfffff000u), 1);
                for (const int16_t s : b16)
                    ASSERT_NE(s, -32768) << rate << " " << v;
            }
        }
    }
}

}  // namespace
