// What the setup window's edits clear of a slot's sound: the filter history,
// the whole lines, or the start of the lines after a delay-time move, which
// stays inside the lines at every rate and every stored delay time.
#include <cstring>

#include "delay_edits.h"
#include "delay_fixture.h"

namespace {

// Every entry written, as processing with the longest delay leaves them.
void fill(int slot, double v)
{
    DelayLinePair& pair = *delayLinesOf(slot);
    for (uint32_t i = 0; i < pair.length; ++i)
        pair.line[0][i] = pair.line[1][i] = v;
    pair.written = pair.length;
    slotInstance<DelayInstance>(slot).history = EqHistory{{{v, v}, {v, v}}, {{v, v}, {v, v}}};
}

bool linesClear(int slot)
{
    const DelayLinePair& pair = *delayLinesOf(slot);
    for (uint32_t i = 0; i < pair.length; ++i)
        if (pair.line[0][i] != 0 || pair.line[1][i] != 0)
            return false;
    return true;
}

bool historyClear(int slot)
{
    const EqHistory zero{};
    return std::memcmp(&slotInstance<DelayInstance>(slot).history, &zero, sizeof zero) == 0;
}

TEST(DelayTimeMoveClearBytes, AnEighthOfASecondPerWhole125Milliseconds)
{
    const struct {
        int delayTime;
        uint32_t rate;
        uint64_t bytes;
    } cases[] = {
        {333, 44100, 2 * 44100},  {124, 44100, 0},     {125, 44100, 44100},      {2500, 48000, 20 * 48000},
        {0, 44100, 0},            {-5, 44100, 0},      {-32768, 4294967295u, 0},
        {32767, 4294967295u, uint64_t{262} * 4294967295u},  // no 32-bit wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(delayTimeMoveClearBytes(c.delayTime, c.rate), c.bytes) << c.delayTime << " at " << c.rate;
}

// Odd rates make 20 x R bytes four more than the 2.5 s line holds; stored
// times beyond 2500 ask for more still. The sanitizers watch the ends.
TEST_F(DelaySlot, DelayTimeMoveClearsTheStartOfTheLinesAndNeverPastTheirEnd)
{
    for (const uint32_t rate : {1u, 3u, 999u, 22051u, 44100u, 44101u}) {
        host.info.sampleRate = rate;
        FXChangeRate();
        const DelayLinePair& pair = *delayLinesOf(slot);
        for (const int16_t delayTime : {-32768, -1, 0, 124, 333, 2500, 2625, 32767}) {
            fill(slot, -1);
            delayParams.delayTime[slot] = delayTime;
            delayClearForTimeMove(slot);
            const uint64_t asked = delayTimeMoveClearBytes(delayTime, rate);
            const uint64_t cleared = std::min<uint64_t>(asked, uint64_t{pair.length} * sizeof(double));
            for (uint32_t i = 0; i < pair.length; ++i) {
                const double expected = i < cleared / sizeof(double) ? 0 : -1;
                ASSERT_EQ(pair.line[0][i], expected) << rate << " " << delayTime << " " << i;
                ASSERT_EQ(pair.line[1][i], expected) << rate << " " << delayTime << " " << i;
            }
            EXPECT_FALSE(historyClear(slot)) << "the window clears the history itself";
        }
    }
    // A slot without lines (never acquired, or its allocation failed).
    delayParams.delayTime[9] = 2500;
    delayClearForTimeMove(9);
    EXPECT_EQ(delayLinesOf(9), nullptr);
}

// Through the table's own rows, as the window hands them over.
TEST_F(DelaySlot, EachEditClearsWhatWouldOtherwiseSoundOfTheFormerSetting)
{
    const struct {
        const char* param;
        bool linesBefore, historyAfter, linesAfter;
    } cases[] = {
        {"delayTime", false, true, true},      {"feedback", false, true, false},
        {"eqFreq", false, true, false},        {"eqType", false, true, false},
        {"gateThreshold", false, true, false}, {"gateAttack", false, true, false},
        {"gateRelease", false, true, false},   {"dryLevel", false, false, false},
        {"wetLevel", false, false, false},     {"bypass", true, true, true},
    };
    for (const auto& c : cases) {
        const ParamRow* row = paramRowNamed(delayParamTable, c.param);
        ASSERT_NE(row, nullptr) << c.param;
        fill(slot, 3);
        delayBeforeEdit(*row, slot);
        EXPECT_EQ(linesClear(slot), c.linesBefore) << c.param;
        EXPECT_FALSE(historyClear(slot)) << c.param;
        delayAfterEdit(*row, slot);
        EXPECT_EQ(linesClear(slot), c.linesAfter) << c.param;
        EXPECT_EQ(historyClear(slot), c.historyAfter) << c.param;
        delayBeforeEdit(*row, 9);  // a slot without lines
        delayAfterEdit(*row, 9);
    }
}

}  // namespace
