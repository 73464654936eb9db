// The tremolo/autopan's defaults and block records, through the exports.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "hostfixture.h"
#include "paramblock.h"
#include "tremolo_params.h"

namespace {

using Block = std::array<uint8_t, 208 + 8 * 44>;

// Copies the tag with its terminating zero and leaves the bytes after it as they were, so callers
// start from a zeroed block.
void tagBlock(Block& block, const char* tag) { std::strcpy(reinterpret_cast<char*>(block.data()), tag); }

// Lays out one 8-byte record: function and mode as single bytes, then speed, depth and bypass as
// 16-bit little-endian values at offsets 2, 4 and 6. The caller picks the base: slot n sits at 208
// + 8n in the current format and at 160 + 8n in the older ones.
void writeRecord(uint8_t* r, uint8_t function, uint8_t mode, int16_t speed, int16_t depth, int16_t bypass)
{
    r[0] = function;
    r[1] = mode;
    writeLe16(r + 2, speed);
    writeLe16(r + 4, depth);
    writeLe16(r + 6, bypass);
}

// A slot's parameters widened to int, so that the two byte-sized ones print as numbers rather than
// characters when a comparison fails.
struct Stored {
    int function, mode, speed, depth, bypass;
    bool operator==(const Stored& o) const
    {
        return function == o.function && mode == o.mode && speed == o.speed && depth == o.depth &&
               bypass == o.bypass;
    }
};

Stored stored(int slot)
{
    return {tremolo.modFunction[slot], tremolo.modMode[slot], tremolo.modSpeed[slot], tremolo.modDepth[slot],
            tremolo.bypass[slot]};
}

// Writes straight into the parameter arrays, past the exports, so a test can plant values outside
// the ranges. The slot's in-use state is not touched.
void store(int slot, const Stored& s)
{
    tremolo.modFunction[slot] = static_cast<uint8_t>(s.function);
    tremolo.modMode[slot] = static_cast<uint8_t>(s.mode);
    tremolo.modSpeed[slot] = static_cast<int16_t>(s.speed);
    tremolo.modDepth[slot] = static_cast<int16_t>(s.depth);
    tremolo.bypass[slot] = static_cast<int16_t>(s.bypass);
}

std::ostream& operator<<(std::ostream& os, const Stored& s)
{
    return os << s.function << "/" << s.mode << "/" << s.speed << "/" << s.depth << "/" << s.bypass;
}

// Speed is in hundredths of a hertz and depth in thousandths: 10 Hz at a depth of 0.5.
const Stored defaults{0, 0, 1000, 500, 0};

TEST(TremoloParams, DefaultsAtInitAndAfterEitherReset)
{
    FakeHost host;
    // Checked before anything is reserved: free slots hold the defaults too.
    for (int slot = 0; slot < slotCount; ++slot)
        EXPECT_EQ(stored(slot), defaults) << slot;
    const int slot = host.reserve();
    store(slot, {2, 1, 5, 6, 1});
    // Slot 40 is not reserved here. It must survive the reset of another slot, yet be caught by
    // the reset with -1.
    store(40, {1, 1, 7, 8, 1});
    FXResetParams(slot);
    EXPECT_EQ(stored(slot), defaults);
    EXPECT_EQ(stored(40), (Stored{1, 1, 7, 8, 1}));
    FXResetParams(-1);
    EXPECT_EQ(stored(40), defaults);
}

// The length follows from the slots in use: 208 bytes of header and 8 for each of two records make
// 224.
TEST(TremoloParams, TwoSlotsWriteTheirRecordsAndLength224)
{
    FakeHost host;
    host.reserve();
    host.reserve();
    store(0, {2, 1, 1999, -2, 1});
    Block block;
    // A filler that is neither 0 nor 1 shows which bytes the export leaves alone.
    block.fill(0xee);
    EXPECT_EQ(FXSendParams(block.data()), 224u);
    // Sixteen bytes take in the 15 characters of the tag and its terminating zero.
    EXPECT_EQ(std::memcmp(block.data(), "TREMOLO/PAN 1.4", 16), 0);
    EXPECT_EQ(block[16], 0xee);  // the rest of the tag area is not written
    // One flag byte for each of the 44 slots, from offset 32; the two reserved slots read 1.
    for (int i = 32; i < 76; ++i)
        EXPECT_EQ(block[i], i < 34 ? 1 : 0) << i;
    // Low byte first: 1999 is 0x07cf and -2 is 0xfffe. Slot 1 holds the defaults, 1000 as 0x03e8
    // and 500 as 0x01f4.
    const uint8_t slot0[8] = {2, 1, 0xcf, 0x07, 0xfe, 0xff, 1, 0};
    const uint8_t slot1[8] = {0, 0, 0xe8, 0x03, 0xf4, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(&block[208], slot0, 8), 0);
    EXPECT_EQ(std::memcmp(&block[216], slot1, 8), 0);
    EXPECT_EQ(block[224], 0xee);
}

TEST(TremoloParams, OutOfRangeValuesReadBackUnchanged)
{
    // Kept as they stand; the sound holds them when it uses them.
    const Stored odd[] = {{7, 5, 0, -1000, -3}, {255, 255, -32768, 32767, 2}, {2, 1, 2001, 1001, 1}};
    // Zeroed, as is the second block, because the closing comparison covers the whole array,
    // including bytes the export does not write.
    Block block{};
    {
        // The first host is gone before the next one is made, so the values read back can come
        // only from the block.
        FakeHost host;
        for (int i = 0; i < 3; ++i)
            store(host.reserve(), odd[i]);
        EXPECT_EQ(FXSendParams(block.data()), 232u);
    }
    FakeHost fresh;
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(inUseCount, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i), odd[i]) << i;
    Block again{};
    EXPECT_EQ(FXSendParams(again.data()), 232u);
    EXPECT_EQ(again, block);
}

TEST(TremoloParams, OlderFormatsReadSlotsBelow32)
{
    struct Case {
        const char* tag;
        int16_t speedInBlock;
        int speedStored;
    } cases[] = {
        {"TREMOLO/PAN", 25, 250},          // tenths of a hertz become hundredths
        {"TREMOLO/PAN", -7, -70},
        {"TREMOLO/PAN", 4000, -25536},     // 40000 in 16-bit arithmetic
        {"TREMOLO/PAN 1.2", 25, 25},
        {"TREMOLO/PAN 1.2", 4000, 4000},
    };
    for (const auto& c : cases) {
        FakeHost host;
        // With every slot in use beforehand, a slot freed by the block and a slot the block
        // doesn't reach can be told apart.
        for (int i = 0; i < slotCount; ++i)
            host.reserve();
        store(35, {1, 1, 35, 35, 0});
        store(2, {1, 1, 2, 2, 0});
        Block block{};
        tagBlock(block, c.tag);
        // Flags for slots 0 and 31 alone, the first and last that the older formats hold.
        block[32 + 0] = 1;
        block[32 + 31] = 1;
        writeRecord(&block[160], 2, 1, c.speedInBlock, 750, 0);
        writeRecord(&block[160 + 8 * 31], 1, 0, c.speedInBlock, 10, 1);
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(stored(0), (Stored{2, 1, c.speedStored, 750, 0})) << c.tag << c.speedInBlock;
        EXPECT_EQ(stored(31), (Stored{1, 0, c.speedStored, 10, 1})) << c.tag;
        EXPECT_EQ(SlotTable[2], 0) << c.tag;  // flagged free by the block, parameters kept
        EXPECT_EQ(stored(2), (Stored{1, 1, 2, 2, 0})) << c.tag;
        EXPECT_EQ(SlotTable[35], 1) << c.tag;  // beyond the old formats' 32 slots
        EXPECT_EQ(stored(35), (Stored{1, 1, 35, 35, 0})) << c.tag;

        // The next block is written in the current format.
        Block out{};
        FXSendParams(out.data());
        EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "TREMOLO/PAN 1.4");
        // The speed field of slot 0's record: a converted speed goes out in hundredths, with no
        // second scaling.
        EXPECT_EQ(readLe16(&out[208 + 2]), c.speedStored) << c.tag;
    }
}

// A tag must match in full, including case and its end; otherwise the block is ignored as a whole.
TEST(TremoloParams, NearMissTagsChangeNothing)
{
    FakeHost host;
    host.reserve();
    for (const char* tag : {"TREMOLO/PAN 1.3", "tremolo/pan", "Tremolo/Pan 1.4", "TREMOLO/PAN 1.4x",
                            "TREMOLO/PAN ", "TREMOLO/PA", "TREMOLO/PAN1.2", ""}) {
        Block block{};
        tagBlock(block, tag);
        // Slot 1 is free, so accepting its flag would show in both the slot table and the count.
        block[32] = 1;
        block[33] = 1;
        // Records stand at the current and the older offset, so a tag wrongly taken for either
        // format would change slot 0.
        writeRecord(&block[208], 2, 1, 5, 5, 1);
        writeRecord(&block[160], 2, 1, 5, 5, 1);
        FXReceiveParams(block.data(), 0);
        EXPECT_EQ(stored(0), defaults) << tag;
        EXPECT_EQ(SlotTable[1], 0) << tag;
        EXPECT_EQ(inUseCount, 1u) << tag;
    }
}

}  // namespace
