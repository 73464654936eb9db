#include "saturation_table.h"

#include <cstring>
#include <new>

namespace {
void forget(CurveTable& table)
{
    std::memset(table.setting, 0, sizeof table.setting);  // no setting has a threshold of 0
    std::memset(table.known, 0, sizeof table.known);
}
}  // namespace

bool curveTableAcquire(CurveTable*& table)
{
    if (!table)
        table = new (std::nothrow) CurveTable;
    if (table)
        forget(*table);
    return table != nullptr;
}

void curveTableRelease(CurveTable*& table)
{
    delete table;
    table = nullptr;
}
