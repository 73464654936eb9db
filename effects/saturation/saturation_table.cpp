/*
 * Owns the heap life of a curve table; forgetting clears only the known bits, so stale results
 * stay in place unread.
 */
#include "saturation_table.h"

#include <cstring>
#include <new>

void curveTableForget(CurveTable& table) { std::memset(table.known, 0, sizeof table.known); }

bool curveTableAcquire(CurveTable*& table)
{
    if (!table)
        table = new (std::nothrow) CurveTable;
    if (table)
        curveTableForget(*table);
    return table != nullptr;
}

void curveTableRelease(CurveTable*& table)
{
    delete table;
    table = nullptr;
}
