// The delay's defaults and its records in both block formats.
#include <array>
#include <cstring>

#include "delay_fixture.h"
#include "paramblock.h"

namespace {

using Block = std::array<uint8_t, 208 + 20 * 44>;

// strcpy also writes the terminating zero, so the tag takes one byte more than its letters, and
// the rest of the block stays as it was.
void tagBlock(Block& block, const char* tag) { std::strcpy(reinterpret_cast<char*>(block.data()), tag); }

// A record is ten little-endian 16-bit fields, 20 bytes in all, read byte by byte from any offset.
std::array<int16_t, 10> fieldsAt(const Block& block, size_t offset)
{
    std::array<int16_t, 10> f{};
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = readLe16(&block[offset + 2 * i]);
    return f;
}

void writeFields(Block& block, size_t offset, const std::array<int16_t, 10>& f)
{
    for (size_t i = 0; i < f.size(); ++i)
        writeLe16(&block[offset + 2 * i], f[i]);
}

// The order here must match the record's, since the tests compare this array with fieldsAt and
// address fields by index.
std::array<int16_t, 10> paramsOf(int s)
{
    const DelayParams& p = delayParams;
    return {p.delayTime[s],   p.feedback[s],    p.eqFreq[s],   p.eqType[s],   p.gateThreshold[s],
            p.gateAttack[s],  p.gateRelease[s], p.dryLevel[s], p.wetLevel[s], p.bypass[s]};
}

constexpr std::array<int16_t, 10> defaults{500, 250, 1000, 0, 0, 10, 200, 100, 94, 0};

TEST_F(DelaySlot, SlotZeroWithDefaultsWritesLength228)
{
    Block block;
    // The filler shows which bytes the export leaves unwritten.
    block.fill(0xee);
    EXPECT_EQ(FXSendParams(block.data()), 228u);
    // Ten bytes take in the nine characters and the terminating zero; the filler must survive from
    // byte 10.
    EXPECT_EQ(std::memcmp(block.data(), "Delay 1.1", 10), 0);
    EXPECT_EQ(block[10], 0xee);
    // One flag byte per slot starts at 32, so 44 slots end at byte 75.
    EXPECT_EQ(block[32], 1);
    for (int i = 33; i < 76; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(fieldsAt(block, 208), defaults);
    EXPECT_EQ(block[228], 0xee);
}

TEST_F(DelaySlot, TwoSlotsWriteLength248WithTheSecondRecordAt228)
{
    const int second = host.reserve();
    delayParams.gateRelease[second] = 4999;
    Block block{};
    EXPECT_EQ(FXSendParams(block.data()), 248u);
    auto expected = defaults;
    // Index 6 is gateRelease.
    expected[6] = 4999;
    EXPECT_EQ(fieldsAt(block, 228), expected);
}

TEST_F(DelaySlot, ResetRestoresEveryDefault)
{
    for (int16_t* field : {delayParams.delayTime, delayParams.feedback, delayParams.eqFreq, delayParams.eqType,
                           delayParams.gateThreshold, delayParams.gateAttack, delayParams.gateRelease,
                           delayParams.dryLevel, delayParams.wetLevel, delayParams.bypass})
        field[slot] = -3;
    FXResetParams(slot);
    EXPECT_EQ(paramsOf(slot), defaults);
}

TEST_F(DelaySlot, StoredValuesReadAndWriteBackAsTheyStand)
{
    const std::array<int16_t, 10> odd{3000, -1, 32767, 3, -32768, 0, 0, 113, -100, 2};
    Block block{};
    tagBlock(block, "Delay 1.1");
    // Slot 43 is the last: its flag is byte 75, its record starts at 208 + 860 = 1068 and ends
    // with the block at 1088.
    block[32 + 43] = 1;
    writeFields(block, 208 + 20 * 43, odd);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(paramsOf(43), odd);
    Block out{};
    // Only slot 43 is flagged, yet the length reaches the end of its record: it follows the
    // highest slot in use, not the number of slots.
    EXPECT_EQ(FXSendParams(out.data()), 208u + 20 * 44);
    EXPECT_EQ(fieldsAt(out, 208 + 20 * 43), odd);
}

TEST_F(DelaySlot, OlderBlockRestoresSlotsBelow32AndIsWrittenInTheCurrentFormat)
{
    // With every slot in use beforehand, the load can be seen to free slot 0 and leave slot 40
    // alone.
    for (int i = 1; i < 44; ++i)
        host.reserve();
    delayParams.feedback[40] = 1;
    const std::array<int16_t, 10> stored{20, 1250, 20000, 2, 1000, 500, 5000, 112, 0, 1};
    Block block{};
    tagBlock(block, "TALVEN");
    block[32 + 31] = 1;
    block[32 + 40] = 0;  // beyond the 32 slots the format covers: not read
    writeFields(block, 160 + 20 * 31, stored);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(paramsOf(31), stored);
    EXPECT_EQ(SlotTable[0], 0);
    EXPECT_EQ(SlotTable[40], 1);
    EXPECT_EQ(delayParams.feedback[40], 1);
    // 2.5 seconds at 44100 frames per second.
    EXPECT_EQ(delayLinesOf(31)->length, 110250u);

    Block out{};
    EXPECT_EQ(FXSendParams(out.data()), 208u + 20 * 44);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "Delay 1.1");
    EXPECT_EQ(fieldsAt(out, 208 + 20 * 31), stored);
}

TEST_F(DelaySlot, NearMissTagsChangeNothing)
{
    for (const char* tag : {"Delay 1.0", "delay 1.1", "Delay 1.1 ", "Delay", "talven", "TALVEN2", "TALVE"}) {
        Block block{};
        tagBlock(block, tag);
        block[32 + 1] = 1;
        // Slot 1's first field is set where each format would hold it, so a tag wrongly taken for
        // either one would change delayTime from 500 to 7.
        writeLe16(&block[208 + 20], 7);
        writeLe16(&block[160 + 20], 7);
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(delayParams.delayTime[1], 500) << tag;
        EXPECT_EQ(SlotTable[1], 0) << tag;
        EXPECT_EQ(inUseCount, 1u) << tag;
    }
}

}  // namespace
