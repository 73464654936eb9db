// Defaults, reset and the two block formats of the saturation effect.
#include <array>
#include <cstdint>
#include <cstring>

#include "paramblock.h"
#include "saturation_fixture.h"

namespace {

using Block = std::array<uint8_t, 208 + 12 * 44>;

void tagBlock(Block& block, const char* tag) { std::strcpy(reinterpret_cast<char*>(block.data()), tag); }

// A slot's six parameters in record order.
std::array<int16_t, 6> recordOrder(int s)
{
    // store() and writeRecord() use this same order; changing one of the three alone would make
    // the comparisons check the wrong parameter.
    return {saturation.satThreshold[s], saturation.satDrive[s], saturation.bypass[s],
            saturation.satType[s],      saturation.meterPoint[s], saturation.outVolume[s]};
}

void store(int s, const std::array<int16_t, 6>& v)
{
    saturation.satThreshold[s] = v[0];
    saturation.satDrive[s] = v[1];
    saturation.bypass[s] = v[2];
    saturation.satType[s] = v[3];
    saturation.meterPoint[s] = v[4];
    saturation.outVolume[s] = v[5];
}

void writeRecord(uint8_t* at, const std::array<int16_t, 6>& v)
{
    for (int i = 0; i < 6; ++i)
        writeLe16(at + 2 * i, v[i]);
}

constexpr std::array<int16_t, 6> defaults{-200, 500, 0, 1, 1, 0};

TEST_F(Saturation, InitNamesTheEffect)
{
    EXPECT_STREQ(host.info.effectName, "Tape/Tube Saturation");
}

TEST_F(Saturation, ResetRestoresTheDefaults)
{
    // The fixture already holds slot 0, so five more reservations bring slot 5 into use.
    for (int i = 0; i < 5; ++i)
        host.reserve();
    store(5, {60, -7, 1, 2, 2, 100});
    FXResetParams(5);
    EXPECT_EQ(recordOrder(5), defaults);
    store(5, {60, -7, 1, 2, 2, 100});
    store(43, {1, 2, 3, 4, 5, 6});
    FXResetParams(-1);
    EXPECT_EQ(recordOrder(5), defaults);
    EXPECT_EQ(recordOrder(43), defaults);
}

TEST_F(Saturation, WritesSlotsZeroAndTwoAtTheirPositions)
{
    host.reserve();
    host.reserve();
    // Resetting a single slot also frees it, which leaves slots 0 and 2 in use with a gap between
    // them.
    FXResetParams(1);
    store(0, {-400, 0, 0, 2, 2, -300});
    store(2, {0, 1000, 1, 1, 1, 100});
    Block block;
    block.fill(0xee);
    // The size runs to the end of the highest used slot's record, gaps included: 208 + 12 * 3 =
    // 244.
    EXPECT_EQ(FXSendParams(block.data()), 244u);
    EXPECT_EQ(std::memcmp(block.data(), "Sat 1.1", 8), 0);
    EXPECT_EQ(block[8], 0xee);  // the rest of the tag area is not written
    EXPECT_EQ(block[32], 1);
    EXPECT_EQ(block[33], 0);
    EXPECT_EQ(block[34], 1);
    EXPECT_EQ(block[75], 0);
    // Each value is little-endian two's complement: -400 is 0xfe70, -300 is 0xfed4 and 1000 is
    // 0x03e8.
    const uint8_t slot0[12] = {0x70, 0xfe, 0, 0, 0, 0, 2, 0, 2, 0, 0xd4, 0xfe};
    const uint8_t slot2[12] = {0, 0, 0xe8, 0x03, 1, 0, 1, 0, 1, 0, 0x64, 0};
    EXPECT_EQ(std::memcmp(&block[208], slot0, 12), 0);
    EXPECT_EQ(block[220], 0xee);  // slot 1 is free: no record
    EXPECT_EQ(std::memcmp(&block[232], slot2, 12), 0);
}

TEST_F(Saturation, CurrentFormatReadsSlot43From724)
{
    Block block{};
    tagBlock(block, "Sat 1.1");
    block[32 + 43] = 1;
    // Records start at 208 and take 12 bytes each, so slot 43 lies at 208 + 12 * 43 = 724.
    writeRecord(&block[724], {600, 1000, 0, 2, 2, -300});  // a threshold above full scale is kept
    FXResetParams(-1);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(recordOrder(43), (std::array<int16_t, 6>{600, 1000, 0, 2, 2, -300}));
    EXPECT_EQ(SlotTable[43], 1);
    EXPECT_EQ(SlotTable[0], 0);
    EXPECT_EQ(inUseCount, 1u);
    EXPECT_NE(slotInstance<SaturationInstance>(43).meters, nullptr);

    Block out{};
    EXPECT_EQ(FXSendParams(out.data()), 736u);
    EXPECT_EQ(std::memcmp(&out[724], &block[724], 12), 0);
}

TEST_F(Saturation, OlderFormatReadsSlot3From196AndLeavesSlotsFrom32)
{
    // With the fixture's slot this puts all 44 in use, so a slot found free afterwards was freed
    // by the receive.
    for (int i = 1; i < 44; ++i)
        host.reserve();
    store(35, {1, 2, 3, 4, 5, 6});
    Block block{};
    tagBlock(block, "DIST 1.0");
    block[32 + 3] = 1;
    // This format's records start at 160: 160 + 12 * 3 = 196.
    writeRecord(&block[196], {-123, 456, 1, 2, 3, -4});
    writeRecord(&block[208 + 12 * 35], {9, 9, 9, 9, 9, 9});  // where a current block would hold slot 35
    block[32 + 35] = 1;                                         // not a flag of this format
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(recordOrder(3), (std::array<int16_t, 6>{-123, 456, 1, 2, 3, -4}));
    EXPECT_EQ(recordOrder(35), (std::array<int16_t, 6>{1, 2, 3, 4, 5, 6}));
    // Slot 0 was in use but its flag is clear, so receiving frees it; slots 35 and 40 lie outside
    // this format and stay in use.
    EXPECT_EQ(SlotTable[0], 0);
    EXPECT_EQ(SlotTable[35], 1);
    EXPECT_EQ(SlotTable[40], 1);
}

TEST_F(Saturation, NearMissTagsChangeNothing)
{
    // Each tag differs from an accepted one by a digit, by case, by a trailing space or by being
    // cut short, so a comparison of prefixes or one that ignores case would fail here.
    for (const char* tag : {"Sat 1.0", "SAT 1.1", "Sat 1.1 ", "Sat 1.", "DIST 1.1", "dist 1.0", "DIST"}) {
        Block block{};
        tagBlock(block, tag);
        block[32] = 1;
        block[33] = 1;
        // Slot 0's record is placed where either format would look for it, so accepting the tag
        // under either layout would replace the defaults with ones.
        writeRecord(&block[208], {1, 1, 1, 1, 1, 1});
        writeRecord(&block[160], {1, 1, 1, 1, 1, 1});
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(recordOrder(0), defaults) << tag;
        EXPECT_EQ(SlotTable[1], 0) << tag;
        EXPECT_EQ(inUseCount, 1u) << tag;
    }
}

TEST_F(Saturation, ARecordReadBackIsUnchanged)
{
    host.reserve();
    store(0, {-400, 0, 1, 2, 2, -300});
    store(1, {-32768, 32767, -1, 0, 3, 32767});
    Block block{};
    ASSERT_EQ(FXSendParams(block.data()), 232u);
    // Clears both slots first, so that the values compared below can only come from the block.
    FXResetParams(-1);
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(recordOrder(0), (std::array<int16_t, 6>{-400, 0, 1, 2, 2, -300}));
    EXPECT_EQ(recordOrder(1), (std::array<int16_t, 6>{-32768, 32767, -1, 0, 3, 32767}));
    EXPECT_EQ(inUseCount, 2u);
}

}  // namespace
