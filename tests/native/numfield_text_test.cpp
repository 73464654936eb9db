// Number fields: the text shown for stored values and the values stored for
// typed text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "numfield_text.h"

namespace {

std::string fixed(double value, int decimals)
{
    char text[64];
    fixedDecimalText(value, decimals, text, sizeof text);
    return text;
}

TEST(FixedDecimalText, WritesTheSignTheWholePartAndExactlyNDigits)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5, 2, "0.50"},     {0.05, 2, "0.05"},      {12.3, 1, "12.3"},     {-99.9, 1, "-99.9"},
        {0, 1, "0.0"},        {-0.0, 1, "0.0"},       {28 * 0.01, 2, "0.28"}, {29 * 0.01, 2, "0.29"},
        {5000 * 0.01, 2, "50.00"}, {1 * 0.01, 2, "0.01"}, {800 * 0.1 - 100, 1, "-20.0"},
        {-0.04, 1, "-0.0"},   {32767, 0, "32767"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(FixedDecimalText, StaysDefinedForValuesNoFieldHolds)
{
    EXPECT_EQ(fixed(std::nan(""), 2), "0.00");
    EXPECT_EQ(fixed(HUGE_VAL, 1), "1000000000000000.0");
    EXPECT_EQ(fixed(-HUGE_VAL, 1), "-1000000000000000.0");
    char small[4];
    fixedDecimalText(1234.5, 1, small, sizeof small);
    EXPECT_STREQ(small, "123");  // cut to the buffer, still terminated
}

// The fields of the ring modulator's window, whose cases the others share.
constexpr NumberField frequency{.minimum = 0, .maximum = 5000, .form = FieldForm::integer};
constexpr NumberField depth{.minimum = 0, .maximum = 1000, .form = FieldForm::wholePercent, .inputFactor = 10};
constexpr NumberField speed{
    .minimum = 1, .maximum = 5000, .form = FieldForm::fixedDecimals, .decimals = 2, .inputFactor = 100};
// The delay's threshold shape: an offset in both directions.
constexpr NumberField level{
    .minimum = 0, .maximum = 1000, .form = FieldForm::fixedDecimals, .decimals = 1, .inputOffset = 100, .inputFactor = 10};
constexpr NumberField threshold{.minimum = 0,
                                .maximum = 1000,
                                .form = FieldForm::fixedDecimals,
                                .decimals = 1,
                                .inputOffset = 100,
                                .inputFactor = 10,
                                .zeroText = "-Inf"};

TEST(FieldText, ShowsEachFormOfTheStoredValue)
{
    const struct {
        const NumberField& field;
        int stored;
        const char* text;
    } cases[] = {
        {frequency, 5000, "5000"}, {depth, 550, "55"}, {depth, 555, "55"}, {depth, 75, "7"},
        {speed, 500, "5.00"},      {speed, 1, "0.01"}, {speed, 250, "2.50"}, {level, 800, "-20.0"},
        {level, 1000, "0.0"},      {threshold, 0, "-Inf"}, {threshold, 1, "-99.9"},
    };
    for (const auto& c : cases) {
        char text[64];
        fieldText(c.field, c.stored, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.stored;
    }
}

// The typed value of a stored one is the number the field's text reads as:
// a port or a plot that takes it sees what the window shows (35 hundredths
// are 0.35, where 35 × 0.01 would be 0.35000000000000003, and 641 tenths
// above -100 are -35.9, where 64.1 - 100 would not be).
TEST(FieldTypedValue, IsTheNumberTheFieldShows)
{
    for (const NumberField* field : {&frequency, &speed, &level}) {
        for (int stored = field->minimum; stored <= field->maximum; ++stored) {
            char text[64];
            fieldText(*field, stored, text, sizeof text);
            ASSERT_EQ(fieldTypedValue(*field, stored), std::strtod(text, nullptr)) << text;
        }
    }
    // A whole-percent field shows its tenths cut off; the value keeps them.
    EXPECT_EQ(fieldTypedValue(depth, 555), 55.5);
    EXPECT_EQ(fieldTypedValue(threshold, 0), -100);
}

TEST(FieldValueFromText, ConvertsClampsAndTruncates)
{
    const struct {
        const NumberField& field;
        const char* text;
        int stored;
    } cases[] = {
        {speed, "2.5", 250},      {speed, "0.29", 28},    {speed, "12.5", 1250},  {speed, "0", 1},
        {speed, "abc", 1},        {speed, "51", 5000},    {frequency, "6000", 5000}, {frequency, "xyz", 0},
        {frequency, "  42hz", 42}, {frequency, "-5", 0},  {depth, "55", 550},     {depth, "7.5", 75},
        {depth, "1e9", 1000},     {depth, "-1e400", 0},   {depth, "nan", 0},      {level, "-20", 800},
        {level, "-20.5", 795},    {level, "5", 1000},     {level, "-100", 0},     {level, "", 1000},
        {speed, "", 1},           {frequency, "4999.99", 4999}, {threshold, "-Inf", 0}, {threshold, "-Inf ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldValueFromText(c.field, c.text), c.stored) << '"' << c.text << '"';
}

// A float port's value: the float of a shown value stores that value (where
// the typed text's truncation would not: "0.29" stores 28, a port's 0.29
// 29), any other float its shortest decimal as typed, and floats no field
// shows are defined.
TEST(FieldValueFromFloat, StoresTheValueWhoseFloatItIs)
{
    const struct {
        const NumberField& field;
        float value;
        int stored;
    } cases[] = {
        {speed, 3.3f, 330},      {speed, 0.29f, 29},       {speed, 0.57f, 57},        {speed, 3.305f, 330},
        {speed, 3.30999f, 330}, {speed, 0.0f, 1},        {speed, 60.0f, 5000},      {level, -35.9f, 641},
        {level, -0.1f, 999},     {level, -99.95f, 0},      {threshold, -100.0f, 0},   {depth, 55.5f, 555},
        {depth, 55.55f, 555},    {frequency, 4999.99f, 4999}, {frequency, 880.0f, 880}, {frequency, -1.0f, 0},
        {speed, NAN, 1},         {speed, INFINITY, 5000},  {level, -INFINITY, 0},     {frequency, 1e30f, 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldValueFromFloat(c.field, c.value), c.stored) << c.value;
    EXPECT_EQ(fieldValueFromText(speed, "0.29"), 28) << "the window's own rule is left as it is";
}

TEST(ShortestFloatText, ReadsBackAsTheFloat)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {{3.3f, "3.3"}, {0.29f, "0.29"}, {-35.9f, "-35.9"}, {1e-7f, "1e-07"}, {16777217.0f, "16777216"},
                 {0.1f + 0.2f, "0.3"}, {1.0f / 3, "0.33333334"}};
    for (const auto& c : cases) {
        char text[32];
        shortestFloatText(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
