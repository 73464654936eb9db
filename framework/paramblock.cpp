/*
 * Saves the slots into one block and loads them again: a tag, one flag byte per slot, then records
 * placed by format and slot number. Writing takes the first format the effect lists; reading takes
 * the one whose tag matches, which also decides how many slots are covered. SlotTable and
 * inUseCount are shared with the rest of the program, and an entry of 1 marks a slot in use.
 */
#include "paramblock.h"

#include <algorithm>
#include <cstring>

#include "effecthooks.h"
#include "slots.h"

const BlockFormat* paramBlockFormatOf(const uint8_t* block)
{
    int count = 0;
    const BlockFormat* formats = effectBlockFormats(&count);
    const char* tag = reinterpret_cast<const char*>(block);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(tag, formats[i].tag) == 0)
            return &formats[i];
    return nullptr;
}

uint32_t paramBlockWrite(uint8_t* block)
{
    // The count can fall below the slots in use (a free slot reset); the
    // slots still in use are written, or the project would lose them.
    if (inUseCount == 0 && std::none_of(SlotTable, SlotTable + slotCount, [](int32_t entry) { return entry == 1; }))
        return 0;
    int count = 0;
    const BlockFormat& current = effectBlockFormats(&count)[0];
    std::memcpy(block, current.tag, std::strlen(current.tag) + 1);
    int highest = -1;
    for (int slot = 0; slot < slotCount; ++slot) {
        block[blockFlagsOffset + slot] = static_cast<uint8_t>(SlotTable[slot] & 0xff);
        if (SlotTable[slot] != 1)
            continue;
        effectWriteRecord(slot, block + blockRecordOffset(current, slot));
        highest = slot;
    }
    // The length runs to the end of the highest slot in use: with slots 0 and 3 used it is the
    // offset of record 4, counting the unwritten gaps 1 and 2.
    return blockRecordOffset(current, highest + 1);
}

void paramBlockRead(const uint8_t* block)
{
    const BlockFormat* format = paramBlockFormatOf(block);
    if (!format)
        return;
    // The signed cast undoes the low-byte store of the writer: an entry of -1 is saved as 0xff and
    // comes back as -1, not 255.
    for (int slot = 0; slot < format->slotsCovered; ++slot)
        SlotTable[slot] = static_cast<int8_t>(block[blockFlagsOffset + slot]);
    // A second pass, so the hooks run only once the flags of the covered slots are in place.
    for (int slot = 0; slot < format->slotsCovered; ++slot) {
        if (SlotTable[slot] != 1)
            continue;
        ++inUseCount;
        effectReadRecord(*format, slot, block + blockRecordOffset(*format, slot));
        effectAcquireSlot(slot);
    }
}
