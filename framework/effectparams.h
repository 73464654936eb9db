// One effect's parameters as data: one row per parameter holds every fact
// about it (name, unit, per-slot array, record place, range, default, how its
// number field shows and reads it, the names of its choices). The storage,
// the setup window and fxrack all read the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "numfield_text.h"
#include "blockformat.h"

// A name that stands for a stored value: a radio button's choice, a toggle's
// state, a level's "-inf".
struct ParamChoice {
    const char* name;
    int16_t stored;
    const char* label = nullptr;  // a radio button's text, where a window shows one: "Lowpass (12dB/oct)"
};

struct ParamRow {
    const char* name;              // as in the code; fxrack's --set NAME, the LV2 port's symbol
    const char* label = "";        // what a person reads: "Ring Mod Freq" (units apart)
    const char* unit = "";         // of the typed value: "Hz", "%", "ms", "dB"
    int16_t* values = nullptr;     // the per-slot array, or
    uint8_t* bytes = nullptr;      // an 8-bit per-slot array (an unsigned record byte)
    uint32_t recordOffset = 0;     // in the slot's record; 16-bit fields little-endian
    // Where an instance's sound takes the value: the offset of its int in the
    // effect's Settings struct (offsetof), or -1 for one the sound does not take.
    int settingsOffset = -1;
    int16_t defaultValue = 0;
    NumberField number{};          // range, display form and input factor
    const ParamChoice* choices = nullptr;
    int choiceCount = 0;
    bool choicesOnly = false;      // typed as one of the names only (or its stored number)
    bool logarithmic = false;      // a frequency or speed: hosts draw and sweep it on a log scale
};

// A named setting to start from: its values as --set takes them.
struct ParamPreset {
    const char* name;              // one word, no spaces: "slapback"
    const char* settings;          // NAME=VALUE texts in the window's units, separated by spaces
};

struct ParamPresets {
    const ParamPreset* rows;
    int count;
};

struct ParamTable {
    const ParamRow* rows;
    int rowCount;
    const BlockFormat* formats;    // accepted block formats, the written one first
    int formatCount;
    const ParamPresets* presets = nullptr;
    // After the rows' fields are read: what an older format stores differently.
    void (*readOlderRecord)(const BlockFormat& format, int slot, const uint8_t* record) = nullptr;
};
// The format the library writes.
inline const BlockFormat& currentFormat(const ParamTable& table) { return table.formats[0]; }

// Number fields of the usual forms, for rows.
constexpr NumberField integerField(int16_t minimum, int16_t maximum)
{
    return {.minimum = minimum, .maximum = maximum, .form = FieldForm::integer, .inputFactor = 1};
}
// Stored tenths of a percent, shown whole.
constexpr NumberField percentField(int16_t minimum, int16_t maximum)
{
    return {.minimum = minimum, .maximum = maximum, .form = FieldForm::wholePercent, .inputFactor = 10};
}
// Stored hundredths, shown and typed with two decimals.
constexpr NumberField hundredthsField(int16_t minimum, int16_t maximum)
{
    return {.minimum = minimum,
            .maximum = maximum,
            .form = FieldForm::fixedDecimals,
            .decimals = 2,
            .inputFactor = 100};
}

inline constexpr ParamChoice offOnChoices[] = {{"off", 0}, {"on", 1}};

inline int paramValue(const ParamRow& row, int slot) { return row.bytes ? row.bytes[slot] : row.values[slot]; }
// Stores as the array holds it: 8-bit arrays keep the low byte.
void paramStore(const ParamRow& row, int slot, int value);
inline uint32_t paramRecordWidth(const ParamRow& row) { return row.bytes ? 1 : 2; }

// A stored value held to the row's range (values from a block may lie outside).
inline int heldTo(int value, const ParamRow& row)
{
    return value < row.number.minimum ? row.number.minimum : (value > row.number.maximum ? row.number.maximum : value);
}

// The label of the row's choice with this name, or "" (for control tables,
// made before any code runs).
constexpr const char* paramChoiceLabel(const ParamRow& row, const char* name)
{
    for (int c = 0; c < row.choiceCount; ++c) {
        const char *a = row.choices[c].name, *b = name;
        while (*a && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return row.choices[c].label ? row.choices[c].label : "";
    }
    return "";
}
// The choice of the row with this name, or null.
const ParamChoice* paramChoiceNamed(const ParamRow& row, const char* name);
// The row with this name, or null.
const ParamRow* paramRowNamed(const ParamTable& table, const char* name);

void paramsSetDefaults(const ParamTable& table, int slot);

// A row's field in one record of the current format: an instance's
// parameters as the block stores them.
inline int recordValue(const uint8_t* record, const ParamRow& row)
{
    return row.bytes ? record[row.recordOffset] : readLe16(record + row.recordOffset);
}
// Stores as the field holds it: 8-bit fields keep the low byte.
void recordStore(uint8_t* record, const ParamRow& row, int value);
// Every row's default into the record.
void recordSetDefaults(const ParamTable& table, uint8_t* record);
void paramsWriteRecord(const ParamTable& table, int slot, uint8_t* record);
// Reads the fields that lie within the format's record (the others keep
// their values), converted from the format's units.
void paramsReadRecord(const ParamTable& table, const BlockFormat& format, int slot, const uint8_t* record);

// One instance's parameters as its sound takes them, from a record of the
// current format: each row with a settings offset puts its field there.
// `Settings` is a struct of ints, every one of them some row's
// (fillsEverySetting).
template <class Settings, size_t rowCount>
[[gnu::always_inline]] inline Settings settingsFromRecord(const ParamRow (&rows)[rowCount], const uint8_t* record)
{
    static_assert(std::is_trivially_copyable_v<Settings> && sizeof(Settings) % sizeof(int) == 0);
    // Unrolled over rows known here, each field is read straight into its
    // place. Stored at offsets known only at run time, the settings read
    // back whole would wait on the stores: about 3 ns of every buffer.
    Settings settings{};
#pragma GCC unroll 64
    for (const ParamRow& row : rows) {
        if (row.settingsOffset >= 0) {
            const int value = recordValue(record, row);
            std::memcpy(reinterpret_cast<unsigned char*>(&settings) + row.settingsOffset, &value, sizeof value);
        }
    }
    return settings;
}

// Whether the rows name every int of `Settings` exactly once, and nothing
// outside it: a table's static check.
template <class Settings, size_t rowCount>
constexpr bool fillsEverySetting(const ParamRow (&rows)[rowCount])
{
    constexpr size_t fields = sizeof(Settings) / sizeof(int);
    int named[fields] = {};
    for (const ParamRow& row : rows) {
        if (row.settingsOffset < 0)
            continue;
        const size_t offset = static_cast<size_t>(row.settingsOffset);
        if (offset % sizeof(int) != 0 || offset / sizeof(int) >= fields)
            return false;
        ++named[offset / sizeof(int)];
    }
    for (const int n : named)
        if (n != 1)
            return false;
    return sizeof(Settings) == fields * sizeof(int);
}
