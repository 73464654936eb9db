// fxrack's --set values and the setup windows' fields store the same values,
// and every effect's parameter table is consistent with its record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "effectparams.h"
#include "paramtext.h"
#include "slots.h"
#include "suitetables.h"

namespace {

// The table-wide tests below walk this list and dereference what paramTableFor returns for each
// entry without a check, so a tag added here needs a table first.
const char* const tags[] = {"RING MOD 1.4", "TREMOLO/PAN 1.4", "Delay 1.1", "Sat 1.1"};

TEST(ParamSets, TypedValuesStoreWhatTheWindowsFieldsStore)
{
    // Factor and offset differ by row. "0.29" stores 28 because 0.29 × 100 is 28.999999999999996
    // as a double and is truncated; "-20.5" for gateThreshold stores (-20.5 + 100) × 10 = 795;
    // satThreshold has no offset and keeps its sign, so "-20.1" stores -201. Words such as "off",
    // "ON" and "tube" store a number directly.
    const struct {
        const char* tag;
        const char* name;
        const char* typed;
        int stored;
    } cases[] = {
        {"RING MOD 1.4", "lfoSpeed", "0.29", 28},      {"RING MOD 1.4", "ringDepth", "7.5", 75},
        {"RING MOD 1.4", "ringFreq", "5000", 5000},    {"RING MOD 1.4", "bypass", "ON", 1},
        {"TREMOLO/PAN 1.4", "modSpeed", "12.5", 1250}, {"TREMOLO/PAN 1.4", "modFunction", "triangle", 1},
        {"TREMOLO/PAN 1.4", "modMode", "1", 1},        {"Delay 1.1", "gateThreshold", "-20.5", 795},
        {"Delay 1.1", "gateThreshold", "-20", 800},    {"Delay 1.1", "gateThreshold", "off", 0},
        {"Delay 1.1", "wetLevel", "5.5", 105},         {"Delay 1.1", "dryLevel", "-Inf", 0},
        {"Delay 1.1", "feedback", "2.5", 25},          {"Delay 1.1", "eqType", "highpass", 2},
        {"Sat 1.1", "satType", "tube", 2},             {"Sat 1.1", "meterPoint", "2", 2},             {"Sat 1.1", "satThreshold", "-20.1", -201},
        {"Sat 1.1", "outVolume", "-30", -300},
    };
    for (const auto& c : cases) {
        const ParamTable* table = paramTableFor(c.tag);
        // A null table or row has to end the test, as both are dereferenced further down; a
        // refused or wrong value fails only its own case and the rest still run.
        ASSERT_TRUE(table) << c.tag;
        const ParamRow* row = paramRowNamed(*table, c.name);
        ASSERT_TRUE(row) << c.name;
        // No case expects -12345, so a parse that reports success without writing its result fails
        // the comparison.
        int stored = -12345;
        char why[256] = "";
        EXPECT_TRUE(parseParamValue(*row, c.typed, &stored, why, sizeof why)) << why;
        EXPECT_EQ(stored, c.stored) << c.name << '=' << c.typed;
    }
}

// Every number fxrack accepts for a row is stored exactly as typing it into
// the row's field would store it.
TEST(ParamSets, EveryAcceptedNumberAgreesWithTheFieldCommit)
{
    // Each text is tried on every row, whether or not it makes sense there. Among them are an
    // exponent, a leading space, a negative zero and 0.005, which is less than one step of a
    // two-decimal field.
    const char* const typed[] = {"0", "1", "0.29", "0.01", "7.5", "12.5", "-20.5", "55", "100", "2500",
                                 "-6", "12", "0.005", "20000", "-100", "1e2", " 3", "-0"};
    for (const char* tag : tags) {
        const ParamTable& table = *paramTableFor(tag);
        for (int i = 0; i < table.rowCount; ++i) {
            const ParamRow& row = table.rows[i];
            for (const char* text : typed) {
                int stored = 0;
                char why[256];
                // Refusing is a valid answer as long as the message names the row. Refused texts
                // are not compared because a field clamps where --set refuses: "0" for a speed is
                // stored as 1 by the field and turned down here.
                if (!parseParamValue(row, text, &stored, why, sizeof why)) {
                    EXPECT_TRUE(std::strstr(why, row.name)) << why;
                    continue;
                }
                EXPECT_EQ(stored, fieldValueFromText(row.number, text)) << row.name << '=' << text;
                EXPECT_GE(stored, row.number.minimum) << row.name << '=' << text;
                EXPECT_LE(stored, row.number.maximum) << row.name << '=' << text;
            }
        }
    }
}

TEST(ParamSets, RefusalsNameTheOptionAndTheRange)
{
    // Several of these would pass a looser reader: strtod takes "0x10" as 16 and "nan" as a NaN,
    // and a number field uses the leading digits of a text like "12x". The ranges are worded in
    // the units the user types, not in stored ones.
    const struct {
        const char* tag;
        const char* name;
        const char* typed;
        const char* says;
    } cases[] = {
        {"RING MOD 1.4", "lfoSpeed", "0", "out of range 0.01 to 50.00 Hz"},
        {"RING MOD 1.4", "ringFreq", "12x", "not a number"},
        {"TREMOLO/PAN 1.4", "modFunction", "3", "out of range 0 to 2 or sine, triangle, square"},
        {"Delay 1.1", "gateThreshold", "1", "out of range -100.0 to 0.0 dB or off"},
        {"Sat 1.1", "satType", "0", "expected tape, tube (or 1, 2)"},
        {"RING MOD 1.4", "lfoSpeed", "0x10", "not a number"},
        {"Sat 1.1", "satDrive", "nan", "not a number"},
    };
    for (const auto& c : cases) {
        const ParamRow* row = paramRowNamed(*paramTableFor(c.tag), c.name);
        int stored = 0;
        char why[256] = "";
        EXPECT_FALSE(parseParamValue(*row, c.typed, &stored, why, sizeof why)) << c.name << '=' << c.typed;
        EXPECT_TRUE(std::strstr(why, c.says)) << why;
        // The message must also quote the option just as it was typed, for example "--set
        // lfoSpeed=0", so that one of several options can be told apart.
        EXPECT_TRUE(std::strstr(why, (std::string("--set ") + c.name + "=" + c.typed).c_str())) << why;
    }
}

// --set writes the fields of the slot it names, as the record holds them,
// and nothing else of the block.
TEST(ParamSets, SetsWriteTheRecordOfTheirSlotOnly)
{
    const struct {
        const char* tag;
        int slot;
        const char* set;
        const char* name;
        int stored;
    } cases[] = {
        {"TREMOLO/PAN 1.4", 0, "modFunction=square", "modFunction", 2},
        {"TREMOLO/PAN 1.4", 43, "modSpeed=12.5", "modSpeed", 1250},
        {"Delay 1.1", 7, "gateThreshold=-20.5", "gateThreshold", 795},
        {"Sat 1.1", 43, "satThreshold=-40", "satThreshold", -400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " slot " + std::to_string(c.slot) + " " + c.set);
        const ParamTable& table = *paramTableFor(c.tag);
        const BlockFormat& format = currentFormat(table);
        // A filler other than zero makes a stray write of zeros visible too. The tag then goes in
        // with its terminating null, since applySets picks the parameter table by the tag in the
        // block.
        std::vector<uint8_t> block(blockCapacity(format), 0xA5);
        std::memcpy(block.data(), c.tag, std::strlen(c.tag) + 1);
        const std::vector<uint8_t> before = block;
        std::string why;
        ASSERT_TRUE(applySets({c.set}, "FX.dll", block, c.slot, &why)) << why;
        const ParamRow& row = *paramRowNamed(table, c.name);
        EXPECT_EQ(blockFieldValue(row, format, block.data(), c.slot), c.stored);
        // The field's bytes start at the slot's record plus the row's offset in it and run for
        // paramRecordWidth bytes. All bytes outside that span, the tag included, must equal the
        // copy taken before the write.
        const size_t field = blockRecordOffset(format, c.slot) + row.recordOffset;
        for (size_t i = 0; i < block.size(); ++i)
            if (i < field || i >= field + paramRecordWidth(row))
                ASSERT_EQ(block[i], before[i]) << "byte " << i;
    }
    // The Sat table only lends a plausible block size here. The 9 bytes copied are the eight
    // characters of the tag and its null, and the refusal must name the tag rather than the
    // parameter x.
    std::vector<uint8_t> unknown(blockCapacity(currentFormat(*paramTableFor("Sat 1.1"))), 0);
    std::memcpy(unknown.data(), "ECHO 2.0", 9);
    std::string why;
    EXPECT_FALSE(applySets({"x=1"}, "FX.dll", unknown, 0, &why));
    EXPECT_EQ(why, "FX.dll: fxrack has no parameter names for block tag \"ECHO 2.0\"");
}

// Names once each, fields inside the record and apart, defaults within the
// range and within 16 (or 8) bits.
TEST(ParamSets, EveryTableFitsItsRecord)
{
    for (const char* tag : tags) {
        const ParamTable& table = *paramTableFor(tag);
        const BlockFormat& format = currentFormat(table);
        // Holds for each record byte the index of the row that claims it, or -1 while it is free.
        // A second claim shows an overlap and a -1 left at the end shows a gap, so passing means
        // the rows divide the record exactly.
        std::vector<int> owner(format.recordSize, -1);
        for (int i = 0; i < table.rowCount; ++i) {
            const ParamRow& row = table.rows[i];
            SCOPED_TRACE(std::string(tag) + " " + row.name);
            // Comparing addresses catches duplicate names: a lookup by name can return only one of
            // the two rows, so the other one fails.
            EXPECT_EQ(paramRowNamed(table, row.name), &row);
            // Exactly one of the two arrays must be set: values for a 16-bit field, bytes for an
            // 8-bit one.
            EXPECT_NE(row.values == nullptr, row.bytes == nullptr);
            for (uint32_t b = 0; b < paramRecordWidth(row); ++b) {
                // Has to stop the test, because the next lines index owner with this offset.
                ASSERT_LT(row.recordOffset + b, format.recordSize);
                EXPECT_EQ(owner[row.recordOffset + b], -1) << "byte " << row.recordOffset + b;
                owner[row.recordOffset + b] = i;
            }
            EXPECT_GE(row.defaultValue, row.number.minimum);
            EXPECT_LE(row.defaultValue, row.number.maximum);
            for (int c = 0; c < row.choiceCount; ++c) {
                EXPECT_GE(row.choices[c].stored, row.number.minimum);
                EXPECT_LE(row.choices[c].stored, row.number.maximum);
            }
        }
        for (size_t b = 0; b < owner.size(); ++b)
            EXPECT_NE(owner[b], -1) << tag << ": record byte " << b << " belongs to no parameter";
    }
}

// Each row's field of a record lands in the Settings field it names: an
// unsigned byte, a signed 16-bit value, a row the sound does not take.
struct TestSettings {
    // The fields stand in the other order than in the record, where shape comes first, so a copy
    // that went by position instead of settingsOffset would mix them up.
    int level;
    int shape;
};
int16_t testLevels[slotCount];
uint8_t testShapes[slotCount];
int16_t testBypasses[slotCount];
// Shape takes byte 0, bypass bytes 1 and 2, level bytes 3 and 4. Bypass gives no settingsOffset,
// which marks it as the row the settings leave out.
constexpr ParamRow testRows[] = {
    {.name = "shape", .bytes = testShapes, .recordOffset = 0, .settingsOffset = offsetof(TestSettings, shape)},
    {.name = "bypass", .values = testBypasses, .recordOffset = 1},
    {.name = "level", .values = testLevels, .recordOffset = 3, .settingsOffset = offsetof(TestSettings, level)},
};
static_assert(fillsEverySetting<TestSettings>(testRows));
// As many rows as there are settings, yet shape is never filled, so counting rows would not be
// enough.
constexpr ParamRow levelTwice[] = {testRows[2], testRows[2]};
static_assert(!fillsEverySetting<TestSettings>(levelTwice));
// Here level is missing, and the bypass row must not be counted in its place.
constexpr ParamRow shapeAlone[] = {testRows[0], testRows[1]};
static_assert(!fillsEverySetting<TestSettings>(shapeAlone));

TEST(ParamSets, RowsFillTheSoundsSettingsFromARecord)
{
    // 200 would be -56 if the byte were read as signed. The last two bytes are little-endian
    // 0xFFFB, which is -5 as a signed 16-bit value and 65531 as an unsigned one.
    const uint8_t record[] = {200, 1, 0, 0xFB, 0xFF};
    const TestSettings settings = settingsFromRecord<TestSettings>(testRows, record);
    EXPECT_EQ(settings.shape, 200);
    EXPECT_EQ(settings.level, -5);
}

}  // namespace
