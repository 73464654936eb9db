/*
 * Moves parameter values between the per-slot arrays and the bytes of a record, with each row
 * giving the place and the width. Values are not held to a row's range on the way, so a slot can
 * hold whatever a block contained.
 */
#include "effectparams.h"

#include <cstring>

void paramStore(const ParamRow& row, int slot, int value)
{
    // Only the low byte is kept: 300 is stored as 44, and -1 as 255.
    if (row.bytes)
        row.bytes[slot] = static_cast<uint8_t>(value & 0xff);
    else
        row.values[slot] = static_cast<int16_t>(value);
}

const ParamChoice* paramChoiceNamed(const ParamRow& row, const char* name)
{
    for (int i = 0; name && i < row.choiceCount; ++i)
        if (std::strcmp(row.choices[i].name, name) == 0)
            return &row.choices[i];
    return nullptr;
}

const ParamRow* paramRowNamed(const ParamTable& table, const char* name)
{
    for (int i = 0; i < table.rowCount; ++i)
        if (std::strcmp(table.rows[i].name, name) == 0)
            return &table.rows[i];
    return nullptr;
}

void paramsSetDefaults(const ParamTable& table, int slot)
{
    for (int i = 0; i < table.rowCount; ++i)
        paramStore(table.rows[i], slot, table.rows[i].defaultValue);
}

void recordStore(uint8_t* record, const ParamRow& row, int value)
{
    if (row.bytes)
        record[row.recordOffset] = static_cast<uint8_t>(value & 0xff);
    else
        writeLe16(record + row.recordOffset, static_cast<int16_t>(value));
}

void recordSetDefaults(const ParamTable& table, uint8_t* record)
{
    for (int i = 0; i < table.rowCount; ++i)
        recordStore(record, table.rows[i], table.rows[i].defaultValue);
}

void paramsWriteRecord(const ParamTable& table, int slot, uint8_t* record)
{
    for (int i = 0; i < table.rowCount; ++i)
        recordStore(record, table.rows[i], paramValue(table.rows[i], slot));
}

void paramsReadRecord(const ParamTable& table, const BlockFormat& format, int slot, const uint8_t* record)
{
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        // The field must end within the record. With a recordSize of 8, a 16-bit field at offset 6
        // is read, while one at offset 8 is skipped and the slot keeps its value.
        if (row.recordOffset + paramRecordWidth(row) > format.recordSize)
            continue;
        paramStore(row, slot, recordValue(record, row));
    }
    // Called for every format, the current one included, so the callback has to check which it was
    // given.
    if (table.readOlderRecord)
        table.readOlderRecord(format, slot, record);
}
