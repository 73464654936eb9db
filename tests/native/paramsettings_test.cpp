// Settings as people write them: every preset is a list --set takes, what is
// printed for a record reads back as that record in every block format, and
// a settings file is refused line by line for what is wrong in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "paramsettings.h"
#include "paramtext.h"
#include "suitetables.h"

namespace {

// Exercises the way from settings text to stored values and back, for the four current tags.
// readSettingsText splits text into NAME=VALUE words, parseParamValue turns one word into a stored
// number and applySets writes a list of words into a block, while exactValueText and
// recordSettings produce words from stored values. gatherSettings joins the sources of one run
// into a single ordered list. The tests dereference paramTableFor at once, so a tag added here
// needs a table and at least three presets.
const char* const tags[] = {"RING MOD 1.4", "TREMOLO/PAN 1.4", "Delay 1.1", "Sat 1.1"};

TEST(ParamSettings, EveryPresetIsOneWordOfSettingsThatSetTakes)
{
    for (const char* tag : tags) {
        const ParamTable& table = *paramTableFor(tag);
        ASSERT_TRUE(table.presets) << tag;
        EXPECT_GE(table.presets->count, 3) << tag;
        for (int i = 0; i < table.presets->count; ++i) {
            const ParamPreset& preset = table.presets->rows[i];
            SCOPED_TRACE(std::string(tag) + " " + preset.name);
            EXPECT_EQ(std::strpbrk(preset.name, " \t="), nullptr);
            // Comparing addresses also catches two presets of one name: the lookup can return only
            // one of the rows, so the other would fail.
            EXPECT_EQ(paramPresetNamed(table, preset.name), &preset);
            std::vector<std::string> read;
            std::string why;
            EXPECT_TRUE(readSettingsText(table, preset.settings, &read, &why)) << why;
            // The reader and presetSettings must split the same string into the same words,
            // because gatherSettings results are built from the latter and files from the former.
            EXPECT_EQ(read, presetSettings(preset));
            EXPECT_FALSE(read.empty());
        }
    }
}

// The window shows hundredths that --set would truncate to the value below
// ("0.29" stores 28) and percentages whole; the exact text never loses one.
TEST(ParamSettings, EveryStoredValueInRangeHasATextThatStoresIt)
{
    for (const char* tag : tags) {
        const ParamTable& table = *paramTableFor(tag);
        for (int r = 0; r < table.rowCount; ++r) {
            const ParamRow& row = table.rows[r];
            for (int v = row.number.minimum; v <= row.number.maximum; ++v) {
                const std::string text = exactValueText(row, v);
                // -99999 does not fit in 16 bits, so a parse that returns true without storing
                // anything shows up in the comparison below.
                int stored = -99999;
                char why[256] = "";
                ASSERT_TRUE(parseParamValue(row, text.c_str(), &stored, why, sizeof why)) << row.name << ": " << why;
                ASSERT_EQ(stored, v) << row.name << "=" << text;
            }
        }
    }
    // The round trip would also pass with "0.5" for 50 or "-100.0" for 0, so these two lines pin
    // the written form: both decimals are kept, and a stored value with a word of its own is
    // written as that word.
    const ParamRow& lfoSpeed = *paramRowNamed(*paramTableFor("RING MOD 1.4"), "lfoSpeed");
    EXPECT_EQ(exactValueText(lfoSpeed, 50), "0.50");
    EXPECT_EQ(exactValueText(*paramRowNamed(*paramTableFor("Delay 1.1"), "gateThreshold"), 0), "off");
}

// A record of every format, as printed, applied to a current block as --set
// does, holds what the plug-in reads from the original.
TEST(ParamSettings, PrintedRecordsOfEveryFormatReadBackAsTheRecord)
{
    for (const char* tag : tags) {
        const ParamTable& table = *paramTableFor(tag);
        const BlockFormat& current = currentFormat(table);
        for (int f = 0; f < table.formatCount; ++f) {
            const BlockFormat& format = table.formats[f];
            SCOPED_TRACE(format.tag);
            // Values off the window's grid: an odd hundredth, tenths of a percent.
            for (int variant = 0; variant < 3; ++variant) {
                std::vector<uint8_t> record(format.recordSize);
                for (int r = 0; r < table.rowCount; ++r) {
                    const ParamRow& row = table.rows[r];
                    if (row.recordOffset + paramRecordWidth(row) > format.recordSize)
                        continue;  // not in this format: the default stands
                    // With a range of 1 to 5000 the span is 4999, so variant 1 gives 1 + 1666 + 1
                    // = 1668 and variant 2 gives 5000. The added 1 moves a two-value range such as
                    // 0 to 1 off its minimum, and the result stays within any range that has at
                    // least two values.
                    const int span = row.number.maximum - row.number.minimum;
                    int value = variant == 0 ? row.defaultValue
                                             : row.number.minimum + (variant == 1 ? span / 3 + 1 : span);
                    // The comparison is with the whole tag, so the 1.4 format is not scaled. A
                    // value of 1250 is written as 125 and read back as 1250; 1668 becomes 166 and
                    // loses its last digit, which does no harm because the check below compares
                    // with what was read, not with this value.
                    if (std::strcmp(format.tag, "TREMOLO/PAN") == 0 && std::strcmp(row.name, "modSpeed") == 0)
                        value /= 10;  // tenths of a hertz, which the table turns into hundredths
                    if (paramRecordWidth(row) == 1)
                        record[row.recordOffset] = uint8_t(value);
                    else
                        writeLe16(&record[row.recordOffset], int16_t(value));
                }
                // Defaults have to be set before the record is read: a shorter format leaves some
                // parameters untouched, and those would otherwise keep values from the previous
                // pass.
                paramsSetDefaults(table, 1);
                paramsReadRecord(table, format, 1, record.data());
                std::vector<const ParamRow*> outside;
                const std::vector<std::string> settings = recordSettings(table, format, record.data(), &outside);
                // Every value written above was built inside its row's range, so no row may be
                // reported here.
                EXPECT_TRUE(outside.empty());
                // The block has room for slot 0 alone and starts as zeros. The tag must be in
                // place before applySets runs, since that is how the block's table is found. Only
                // named fields are written, so a parameter missing from the settings reads back as
                // 0 and fails unless 0 is its value.
                std::vector<uint8_t> block(current.recordStart + current.recordSize);
                std::memcpy(block.data(), current.tag, std::strlen(current.tag) + 1);
                std::string why;
                ASSERT_TRUE(applySets(settings, "test", block, 0, &why)) << why;
                for (int r = 0; r < table.rowCount; ++r)
                    EXPECT_EQ(recordValue(block.data() + current.recordStart, table.rows[r]),
                              paramValue(table.rows[r], 1))
                        << table.rows[r].name << " from " << setOptionsLine(settings);
            }
        }
    }
}

TEST(ParamSettings, SettingsTextTakesCommentsAndSetWordsAndNamesTheLineOfAFault)
{
    const ParamTable& delay = *paramTableFor("Delay 1.1");
    std::vector<std::string> read;
    std::string why;
    // The carriage return must not become part of "feedback=30", and the trailing comment must not
    // become part of the last value.
    ASSERT_TRUE(readSettingsText(delay,
                                 "# my echo\n--set delayTime=120 --set feedback=30\r\n\n  eqType=LOWPASS  # dark\n",
                                 &read, &why))
        << why;
    EXPECT_EQ(read, (std::vector<std::string>{"delayTime=120", "feedback=30", "eqType=LOWPASS"}));

    const struct {
        const char* text;
        const char* says;
    } faults[] = {
        {"delayTime=100\nspeed=3\n", "line 2: speed=3: unknown parameter; names: delayTime, feedback"},
        {"delayTime 100\n", "line 1: delayTime: expected NAME=VALUE"},
        {"delayTime=100\n\ndelayTime=200\n", "line 3: delayTime is given twice (also on line 1)"},
        {"feedback=300\n", "line 1: feedback=300: out of range 0 to 125 %"},
        {"wetLevel=loud\n", "line 1: wetLevel=loud: not a number"},
        {"--set\n", "line 1: --set without NAME=VALUE"},
    };
    for (const auto& f : faults) {
        EXPECT_FALSE(readSettingsText(delay, f.text, &read, &why)) << f.text;
        EXPECT_NE(why.find(f.says), std::string::npos) << why;
    }
}

TEST(ParamSettings, ARunAppliesTheFileThenThePresetThenTheSetOptions)
{
    const ParamTable& ring = *paramTableFor("RING MOD 1.4");
    const std::string file = "ringFreq=100 lfoDepth=5";
    std::vector<std::string> all;
    std::string why;
    // ringFreq stays in the list more than once, as 100 from the file and 70 at the end. A repeat
    // is refused inside one text but kept between sources, where the order decides which value is
    // applied last.
    ASSERT_TRUE(gatherSettings(ring, "my.txt", &file, "robot", {"ringFreq=70"}, &all, &why)) << why;
    std::vector<std::string> expected = {"ringFreq=100", "lfoDepth=5"};
    for (const std::string& s : presetSettings(*paramPresetNamed(ring, "robot")))
        expected.push_back(s);
    expected.push_back("ringFreq=70");
    EXPECT_EQ(all, expected);

    // A null file pointer means that no settings file was given. "Robot" is refused although
    // "robot" exists, so preset names are matched with their case.
    EXPECT_FALSE(gatherSettings(ring, "my.txt", nullptr, "Robot", {}, &all, &why));
    EXPECT_EQ(why, "--preset Robot: no such preset of \"RING MOD 1.4\"; presets: robot, bell, warble, slow-sweep, "
                   "shimmer");
    const std::string bad = "\nringFreq=x";
    EXPECT_FALSE(gatherSettings(ring, "my.txt", &bad, "", {}, &all, &why));
    EXPECT_EQ(why.rfind("my.txt: line 2: ringFreq=x: not a number", 0), 0u) << why;
}

TEST(ParamSettings, BlocksAndTextAreToldApartByContent)
{
    const std::string text = "ringFreq=100\n";
    EXPECT_TRUE(isSettingsText(std::vector<uint8_t>(text.begin(), text.end())));
    // The zero fill also supplies the terminator after the 12 copied characters of the tag.
    std::vector<uint8_t> block(218, 0);
    std::memcpy(block.data(), "RING MOD 1.4", 12);
    EXPECT_FALSE(isSettingsText(block));
}

}  // namespace
