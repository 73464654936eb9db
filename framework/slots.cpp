/*
 * Hands out the lowest free slot and takes back one or all, calling the effect's hooks as the
 * shared table and count change.
 */
#include "slots.h"

#include "effecthooks.h"

namespace {
constexpr std::array<int32_t, slotCount> allDefaultPositions()
{
    std::array<int32_t, slotCount> positions{};
    for (auto& p : positions)
        p = defaultWindowPos;
    return positions;
}

void forgetSlot(int slot)
{
    windowX[slot] = defaultWindowPos;
    windowY[slot] = defaultWindowPos;
    SlotTable[slot] = 0;
}
}  // namespace

int32_t SlotTable[slotCount];
uint32_t inUseCount;
std::array<int32_t, slotCount> windowX = allDefaultPositions();
std::array<int32_t, slotCount> windowY = allDefaultPositions();

int slotsReserveNext()
{
    if (inUseCount >= slotCount)
        return -1;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (SlotTable[slot] != 0)
            continue;
        SlotTable[slot] = 1;
        effectAcquireSlot(slot);
        ++inUseCount;
        return slot;
    }
    // Reached when the count is below 44 yet no entry is 0, as any nonzero value counts as taken.
    return -1;
}

void slotsReset(int slot)
{
    if (slot == -1) {
        inUseCount = 0;
        for (int s = 0; s < slotCount; ++s) {
            // Runs for free slots too; effectReleaseSlot is called only when a single slot is
            // reset.
            effectResetSlot(s);
            forgetSlot(s);
        }
        return;
    }
    if (!isSlot(slot))
        return;
    // Unsigned: 0 less 1 would be 4294967295, and slotsReserveNext would then refuse.
    if (inUseCount != 0)
        --inUseCount;
    effectResetSlot(slot);
    effectReleaseSlot(slot);
    forgetSlot(slot);
}
