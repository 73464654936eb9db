#include "numfield_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr double largestShown = 1e15;  // beyond this a long long of units could overflow
constexpr long long powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int maxDecimals = 6;

// Typed into stored units, before the range holds it or truncation.
double unheldValue(const NumberField& field, double typed) { return (typed + field.inputOffset) * field.inputFactor; }
}  // namespace

void fixedDecimalText(double value, int decimals, char* text, size_t size)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > maxDecimals)
        decimals = maxDecimals;
    double magnitude = std::fabs(value);
    if (!(magnitude == magnitude))
        magnitude = 0;
    if (magnitude > largestShown)
        magnitude = largestShown;
    // The callers pass a stored integer times a power of ten; rounding only
    // removes the double's representation error (0.29 shows as 0.29).
    const long long scale = powersOfTen[decimals];
    const long long units = std::llround(magnitude * static_cast<double>(scale));
    const char* sign = value < 0 ? "-" : "";
    if (decimals == 0)
        std::snprintf(text, size, "%s%lld", sign, units);
    else
        std::snprintf(text, size, "%s%lld.%0*lld", sign, units / scale, decimals, units % scale);
}

void integerText(int value, char* text, size_t size) { std::snprintf(text, size, "%d", value); }

// One rounding, in the division, gives the double nearest the decimal the
// field shows: 35 hundredths are 0.35 (35 × 0.01 is 0.35000000000000003),
// a threshold's 641 tenths above -100 are -35.9 (64.1 - 100 is not).
double fieldTypedValue(const NumberField& field, int stored)
{
    return (stored - field.inputOffset * field.inputFactor) / field.inputFactor;
}

void fieldText(const NumberField& field, int stored, char* text, size_t size)
{
    if (stored == 0 && field.zeroText) {
        std::snprintf(text, size, "%s", field.zeroText);
        return;
    }
    switch (field.form) {
    case FieldForm::integer:
    case FieldForm::wholePercent: {
        const int shown = field.form == FieldForm::integer ? stored : stored / 10;
        if (field.inputOffset == 0)
            integerText(shown, text, size);
        else
            fixedDecimalText(shown - field.inputOffset, 0, text, size);
        break;
    }
    case FieldForm::fixedDecimals:
        fixedDecimalText(fieldTypedValue(field, stored), field.decimals, text, size);
        break;
    }
}

int16_t fieldValueFromText(const NumberField& field, const char* text)
{
    // Not left to strtod: runtimes differ on whether "-Inf" is a number.
    if (field.zeroText && std::strcmp(text, field.zeroText) == 0)
        return field.minimum > 0 ? field.minimum : (field.maximum < 0 ? field.maximum : 0);
    return fieldValueFromNumber(field, std::strtod(text, nullptr));
}

bool fieldHoldsNumber(const NumberField& field, double typed)
{
    const double x = std::trunc(unheldValue(field, typed));
    return x >= field.minimum && x <= field.maximum;
}

int16_t fieldValueFromNumber(const NumberField& field, double typed)
{
    if (typed != typed)
        typed = 0;
    const double x = unheldValue(field, typed);
    if (x < field.minimum)
        return field.minimum;
    if (x > field.maximum)
        return field.maximum;
    if (x != x)
        return field.minimum;  // an infinite offset or factor times zero
    return static_cast<int16_t>(x);
}

void shortestFloatText(float value, char* text, size_t size)
{
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, size, "%.*g", digits, value);
        if (std::strtof(text, nullptr) == value)
            return;
    }
    std::snprintf(text, size, "%.9g", value);  // nine digits tell every float apart
}

int16_t fieldValueFromFloat(const NumberField& field, float value)
{
    if (!std::isfinite(value))
        return fieldValueFromNumber(field, value);
    char text[32];
    shortestFloatText(value, text, sizeof text);
    const int typed = fieldValueFromNumber(field, std::strtod(text, nullptr));
    // The decimal's double can fall a hair below the stored value it shows.
    const int near[] = {typed, typed + 1, typed - 1};
    for (const int stored : near)
        if (stored >= field.minimum && stored <= field.maximum &&
            static_cast<float>(fieldTypedValue(field, stored)) == value)
            return static_cast<int16_t>(stored);
    return static_cast<int16_t>(typed);
}
