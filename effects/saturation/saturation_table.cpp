#include "saturation_table.h"

#include <cstring>
#include <new>

CurveTable* curveTables[slotCount];

namespace {
void forget(CurveTable& table)
{
    std::memset(table.setting, 0, sizeof table.setting);  // no setting has a threshold of 0
    std::memset(table.known, 0, sizeof table.known);
}
}  // namespace

void curveTableAcquire(int slot)
{
    if (!curveTables[slot])
        curveTables[slot] = new (std::nothrow) CurveTable;
    if (curveTables[slot])
        forget(*curveTables[slot]);
}

void curveTableRelease(int slot)
{
    delete curveTables[slot];
    curveTables[slot] = nullptr;
}

void curveTablesReleaseAll()
{
    for (int slot = 0; slot < slotCount; ++slot)
        curveTableRelease(slot);
}
