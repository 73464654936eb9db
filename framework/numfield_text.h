// The text side of a numeric edit field: a stored parameter value shown in a
// unit for people, and typed text turned back into a stored value held to the
// parameter's range.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FieldForm : uint8_t {
    integer,        // the stored value as it is
    wholePercent,   // stored tenths of a percent, shown whole (value / 10, toward zero)
    fixedDecimals,  // stored value ÷ inputFactor with `decimals` decimals
};

struct NumberField {
    int16_t minimum = 0;         // the only range the library enforces
    int16_t maximum = 0;
    FieldForm form = FieldForm::integer;
    int decimals = 0;            // fixedDecimals: 1 or 2
    double inputOffset = 0;      // stored = (typed + inputOffset) × inputFactor, toward zero
    double inputFactor = 1;
    const char* zeroText = nullptr;  // shown instead for a stored 0 ("-Inf"), and typed for it
};

// "-" for a negative value, the integer part without leading zeros ("0" when
// zero), ".", then exactly `decimals` digits, rounded. Non-finite values and
// magnitudes beyond 1e15 are written as 0 and the largest such number.
void fixedDecimalText(double value, int decimals, char* text, size_t size);
void integerText(int value, char* text, size_t size);

// The reverse of the input: a stored value in the field's units, before its
// text is rounded to the decimals shown (a whole-percent field's 555 is
// 55.5). The number a field stands for, which LV2 ports and fxrack's plots
// use.
double fieldTypedValue(const NumberField& field, int stored);

// The text a field shows for a stored value; an inputOffset other than 0 is
// taken off again.
void fieldText(const NumberField& field, int stored, char* text, size_t size);

// strtod semantics (leading space skipped, the longest number prefix taken,
// 0 without one), then offset and factor, then the range: below the minimum
// stores the minimum, above the maximum the maximum, else truncation toward
// zero. Text that reads as NaN counts as no number; the exact zero text
// stores 0.
int16_t fieldValueFromText(const NumberField& field, const char* text);
// The same for a number already read: offset, factor, range, truncation.
int16_t fieldValueFromNumber(const NumberField& field, double typed);
// A number a host holds as a float (an LV2 control port): the stored value
// whose typed value is that float, so that every value the host shows stores
// itself; any other float as its shortest decimal typed into the field. The
// field's own rule truncates the double nearest a typed decimal, so "0.29" in
// hundredths stores 28 there and 29 here.
int16_t fieldValueFromFloat(const NumberField& field, float value);
// The shortest decimal that reads back as the float ("3.3" for 3.2999999523).
void shortestFloatText(float value, char* text, size_t size);
// True when the number, with offset and factor and truncated, lies in the
// range: stored as it is, not held to a bound.
bool fieldHoldsNumber(const NumberField& field, double typed);
