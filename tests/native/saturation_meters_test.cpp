// The peak histories: which entry a position meters into, when an entry is
// emptied, what is measured where, and the rings' life with the slots.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>

#include "paramblock.h"
#include "saturation_fixture.h"

namespace {

TEST(MeterEntries, PositionsMapToBlocksOf2048ModuloTheRing)
{
    struct Row {
        uint32_t position, entry;
        bool starts;
    } rows[] = {
        {0, 0, true},          {2047, 0, false},       {2048, 1, true},         {4096, 2, true},
        {4097, 2, false},      {2457599, 1199, false}, {2457600, 0, true},      {2459648, 1, true},
        {0xffffffffu, 751, false}, {0xfffff800u, 751, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(meterEntryOf(r.position), r.entry) << r.position;
        EXPECT_EQ(meterBlockStarts(r.position), r.starts) << r.position;
    }
}

TEST_F(Saturation, TheFirstFrameOfABlockEmptiesItsEntryOnce)
{
    begin(2);
    fill(2, 30000);
    std::vector<int16_t> quiet{100, -200, 300, -50};
    host.process(slot, quiet, 4097);  // mid-block: adds to what the entry holds
    EXPECT_EQ(left(2), 30000);
    host.process(slot, quiet, 4096);
    EXPECT_EQ(left(2), 300);
    EXPECT_EQ(right(2), 200);
    std::vector<int16_t> louder{-1000, 10, 0, 0};
    host.process(slot, louder, 4100);  // same block, later frames: the peak grows
    EXPECT_EQ(left(2), 1000);
    EXPECT_EQ(right(2), 200);

    // A buffer across a block boundary: the later block starts afresh.
    fill(1, 0);
    fill(2, 30000);
    saturation.meterPoint[slot] = meterAtOutput;
    std::vector<int16_t> across{700, 20000, -800, 5, 6, -7, 20000, 9};
    host.process(slot, across, 4094);
    EXPECT_EQ(usedEntries(), (Entries{{1, 800, 9751}, {2, 9751, 9}}));
}

TEST_F(Saturation, PositionsWrapPast2To32IntoEntryZero)
{
    begin(4);
    fill(0, 77777);
    fill(751, 5);
    std::vector<int32_t> b{-9, 8, 6, -7, 5, 4};
    host.process(slot, b, 0xffffffffu);
    EXPECT_EQ(usedEntries(), (Entries{{0, 6, 7}, {751, 9, 8}}));
    fill(0, 77777);
    std::vector<int32_t> later{1, 1};
    host.process(slot, later, 2457600);
    EXPECT_EQ(left(0), 1);
}

TEST_F(Saturation, MeterPointChoosesInputOutputOrNothing)
{
    // Defaults bend 20000 to 9751; bypass always meters the unchanged input.
    begin(2);
    const std::vector<int16_t> in{20000, -3000, -20000, 1000};
    const std::vector<int16_t> out{9751, -3000, -9812, 1000};
    struct Row {
        int16_t meterPoint, bypass;
        int32_t left, right;
        bool changed;
    } rows[] = {
        {1, 0, 20000, 3000, true}, {2, 0, 9812, 3000, true}, {3, 0, 0, 0, true},  {0, 0, 0, 0, true},
        {2, 1, 20000, 3000, false}, {5, -1, 20000, 3000, false}, {1, 1, 20000, 3000, false},
    };
    for (const Row& r : rows) {
        saturation.meterPoint[slot] = r.meterPoint;
        saturation.bypass[slot] = r.bypass;
        auto b = in;
        host.process(slot, b, 2048 * 5);
        EXPECT_EQ(b, r.changed ? out : in) << r.meterPoint << " " << r.bypass;
        EXPECT_EQ(usedEntries(), r.left ? (Entries{{5, r.left, r.right}}) : Entries{})
            << r.meterPoint << " " << r.bypass;
    }
}

TEST_F(Saturation, ABypassedBufferIsBitIdenticalAtBothWidths)
{
    begin(4);
    saturation.bypass[slot] = 1;
    saturation.satThreshold[slot] = -400;
    saturation.outVolume[slot] = 100;
    saturation.meterPoint[slot] = meterAtOutput;
    std::vector<int32_t> b32{INT32_MIN, INT32_MAX, 0, -1};
    std::vector<int16_t> b16{-32768, 32767, 1, 0};
    const auto in32 = b32;
    const auto in16 = b16;
    host.process(slot, b32, 0);
    EXPECT_EQ(b32, in32);
    EXPECT_EQ(usedEntries(), (Entries{{0, INT32_MAX, INT32_MAX}}));  // |INT32_MIN| held to the entry
    host.process(slot, b16, 2048);
    EXPECT_EQ(b16, in16);
    EXPECT_EQ(left(1), 32768);
}

// The peaks are found in lanes of several frames and the frames left over:
// a loud sample anywhere in buffers of 1 to 9 frames, among quiet ones of
// both signs, is the peak of its channel.
TEST_F(Saturation, APeakIsFoundWhereverItLiesInTheBuffer)
{
    saturation.bypass[slot] = 1;
    auto check = [&](auto loudest, uint32_t bytesPerSample, int32_t loudestMagnitude) {
        using Sample = decltype(loudest);
        begin(bytesPerSample);
        for (uint32_t frames = 1; frames <= 9; ++frames)
            for (uint32_t at = 0; at < 2 * frames; ++at)
                for (const Sample loud : {loudest, static_cast<Sample>(-(loudest + 1))}) {
                    std::vector<Sample> b(2 * frames);
                    for (uint32_t i = 0; i < b.size(); ++i)
                        b[i] = static_cast<Sample>(i % 3 == 0 ? -100 - static_cast<int>(i) : 50 + static_cast<int>(i));
                    std::vector<int32_t> peaks{0, 0};
                    for (uint32_t i = 0; i < b.size(); ++i)
                        peaks[i % 2] = std::max(peaks[i % 2], std::abs(static_cast<int32_t>(b[i])));
                    b[at] = loud;
                    peaks[at % 2] = loud == loudest ? loudestMagnitude : static_cast<int32_t>(loud);
                    fill(0, 0);
                    host.process(slot, b, 0);
                    EXPECT_EQ(left(0), peaks[0]) << bytesPerSample << " " << frames << " " << at << " " << loud;
                    EXPECT_EQ(right(0), peaks[1]) << bytesPerSample << " " << frames << " " << at << " " << loud;
                }
    };
    check(int16_t{-32768}, 2, 32768);
    check(int32_t{INT32_MIN}, 4, INT32_MAX);  // held to the entry
}

TEST_F(Saturation, BuffersWithoutWholeStereoFramesChangeNothing)
{
    begin(2);
    fill(2, 12);
    std::vector<int16_t> none;
    host.process(slot, none, 4096);
    std::vector<int16_t> mono{20000, 20000, 20000, 20000};
    host.process(slot, mono, 4096, 1);
    EXPECT_EQ(mono, std::vector<int16_t>(4, 20000));
    std::vector<int16_t> partial{20000};  // 2 bytes: less than a frame
    host.process(slot, partial, 4096);
    EXPECT_EQ(partial[0], 20000);
    std::vector<uint8_t> threeBytes(12, 0x7f);
    host.info.bufferBytes = 12;
    host.info.channels = 2;
    host.info.bytesPerSample = 3;
    host.info.bufferPosition = 4096;
    FXProcessBuffer(slot, threeBytes.data());
    EXPECT_EQ(threeBytes, std::vector<uint8_t>(12, 0x7f));
    EXPECT_EQ(usedEntries(), (Entries{{2, 12, 12}}));
}

TEST_F(Saturation, ASlotWithoutRingsIsProcessedUnmetered)
{
    begin(2);
    meterRingsRelease(slotInstance<SaturationInstance>(slot).meters);  // as if the allocation had failed
    std::vector<int16_t> b{20000, -20000};
    host.process(slot, b, 0);
    EXPECT_EQ(b, (std::vector<int16_t>{9751, -9812}));
    saturation.bypass[slot] = 1;
    host.process(slot, b, 0);
    EXPECT_EQ(b, (std::vector<int16_t>{9751, -9812}));
    EXPECT_EQ(slotInstance<SaturationInstance>(slot).meters, nullptr);
}

TEST_F(Saturation, RingsComeAndGoWithTheSlots)
{
    ASSERT_NE(slotInstance<SaturationInstance>(slot).meters, nullptr);
    EXPECT_TRUE(usedEntries().empty());
    EXPECT_EQ(slotInstance<SaturationInstance>(1).meters, nullptr);
    host.reserve();
    ASSERT_NE(slotInstance<SaturationInstance>(1).meters, nullptr);

    FXResetParams(1);  // one slot: its rings go
    EXPECT_EQ(slotInstance<SaturationInstance>(1).meters, nullptr);
    EXPECT_NE(slotInstance<SaturationInstance>(0).meters, nullptr);

    // A reset of all slots frees nothing; acquiring slot 0 again keeps its
    // one pair, emptied.
    fill(7, 99);
    MeterRings* const before = slotInstance<SaturationInstance>(0).meters;
    FXResetParams(-1);
    EXPECT_EQ(slotInstance<SaturationInstance>(0).meters, before);
    EXPECT_EQ(host.reserve(), 0);
    EXPECT_EQ(slotInstance<SaturationInstance>(0).meters, before);
    EXPECT_TRUE(usedEntries().empty());

    // A block flagging a slot already in use, and one not yet acquired.
    fill(7, 99);
    std::array<uint8_t, 208 + 12 * 44> block{};
    std::strcpy(reinterpret_cast<char*>(block.data()), "Sat 1.1");
    block[32 + 0] = 1;
    block[32 + 9] = 1;
    FXReceiveParams(block.data(), 0);
    EXPECT_EQ(slotInstance<SaturationInstance>(0).meters, before);
    EXPECT_TRUE(usedEntries().empty());
    EXPECT_NE(slotInstance<SaturationInstance>(9).meters, nullptr);

    // Shut-down frees every pair, also one a reset of all slots left behind.
    FXResetParams(-1);
    FXShutDown();
    for (int s = 0; s < slotCount; ++s)
        EXPECT_EQ(slotInstance<SaturationInstance>(s).meters, nullptr) << s;
    FXInit(&host.info);
}

TEST_F(Saturation, EndOfProcessingWithoutAPanelKeepsTheRings)
{
    begin(2);
    std::vector<int16_t> b{1234, -4321};
    host.process(slot, b, 2048 * 1199 + 5);
    FXEndProcess(slot);
    EXPECT_EQ(usedEntries(), (Entries{{1199, 1234, 4321}}));
}

TEST_F(Saturation, ClearingASlotEmptiesItsRingsAndSilencesItsLevels)
{
    const int other = host.reserve();
    fill(3, 500);
    slotInstance<SaturationInstance>(other).meters->left[3].store(500);
    meterDisplay.meterShown[slot][0] = -3;
    meterDisplay.meterPeak[slot][1] = 0;
    meterClear(slot);
    EXPECT_TRUE(usedEntries().empty());
    EXPECT_EQ(slotInstance<SaturationInstance>(other).meters->left[3].load(), 500);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(meterDisplay.meterShown[slot][channel], -40);
        EXPECT_EQ(meterDisplay.meterPeak[slot][channel], -40);
    }
}

// The level an entry shows: 20 log10((entry + 1) / full scale) truncated
// toward zero, from -40 to 0.
TEST(MeterLevel, TruncatesTowardZeroBetweenSilenceAndTheTopRow)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        int32_t entry;
        double fullScale;
        int level;
    } rows[] = {
        {0, 32768, -40},       {326, 32768, -40},        {327, 32768, -39},   {3276, 32768, -19},
        {29203, 32768, -1},    {29204, 32768, 0},        {32767, 32768, 0},   {32768, 32768, 0},
        {83886, 8388608, -39}, {838860, 8388608, -19},
        // above 0 dB the whole column lights
        {INT32_MAX, 8388608, 0},
        // no entry the buffer routine writes, and no full scale to measure against
        {-1, 32768, -40},      {INT32_MIN, 32768, -40},  {1000, 0, -40},      {1000, -32768, -40},
        {1000, nan, -40},      {1000, inf, -40},
    };
    for (const auto& r : rows)
        EXPECT_EQ(meterLevel(r.entry, r.fullScale), r.level) << r.entry << " / " << r.fullScale;
}

// The panel's timer reads the rings of the panel's slot on every tick; a
// slot that lost them since (reset, shut-down) reads as silence, and nothing
// freed is touched (AddressSanitizer).
TEST_F(Saturation, LevelsAreReadFromTheRingsTheSlotOwnsNow)
{
    begin(2);
    fill(4, 3276);
    slotInstance<SaturationInstance>(slot).meters->right[4].store(327);
    EXPECT_EQ(meterLevelsAt(slot, 2048 * 4 + 100, 32768), (std::array<int, 2>{-19, -39}));
    EXPECT_EQ(meterLevelsAt(slot, 2048 * (4 + 1200), 32768), (std::array<int, 2>{-19, -39}));
    FXResetParams(slot);
    EXPECT_EQ(meterLevelsAt(slot, 2048 * 4, 32768), (std::array<int, 2>{-40, -40}));
    EXPECT_EQ(host.reserve(), slot);  // fresh rings, empty
    EXPECT_EQ(meterLevelsAt(slot, 2048 * 4, 32768), (std::array<int, 2>{-40, -40}));
    fill(4, 3276);
    FXShutDown();
    EXPECT_EQ(meterLevelsAt(slot, 2048 * 4, 32768), (std::array<int, 2>{-40, -40}));
    EXPECT_EQ(meterLevelsAt(-1, 0, 32768), (std::array<int, 2>{-40, -40}));
    FXInit(&host.info);
}

}  // namespace
