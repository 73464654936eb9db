#include "core/gdicount.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace fxrack {

namespace {

// Wine keeps the table in process memory that the PEB points to (offset 0x94
// on x86), one 24-byte entry a handle with the object's type at byte 14.
long handleTableCount()
{
    const uint8_t* peb = nullptr;
    asm("movl %%fs:0x30, %0" : "=r"(peb));  // the TEB's PEB pointer
    const auto* table = *reinterpret_cast<const uint8_t* const*>(peb + 0x94);
    if (!table)
        return 0;
    constexpr int entrySize = 24, entries = 0x10000, typeOffset = 14;
    long used = 0;
    for (int i = 0; i < entries; ++i)
        used += table[size_t(i) * entrySize + typeOffset] != 0;
    return used;
}

long rawGdiObjectCount()
{
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    return counted ? long(counted) : handleTableCount();
}

}  // namespace

long gdiObjectCount()
{
    const long before = rawGdiObjectCount();
    HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    const long with = rawGdiObjectCount();
    DeleteObject(probe);
    const long after = rawGdiObjectCount();
    return with == before + 1 && after == before ? before : -1;
}

}  // namespace fxrack
