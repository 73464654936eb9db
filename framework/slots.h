// Instance slots: which of the 44 instances are in use, and where each
// instance's setup window opens next.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int slotCount = 44;
inline constexpr int32_t defaultWindowPos = 200;

extern int32_t SlotTable[slotCount];  // 1 = in use; a received block may leave other values
extern uint32_t inUseCount;
extern std::array<int32_t, slotCount> windowX;
extern std::array<int32_t, slotCount> windowY;

inline bool isSlot(int slot) { return slot >= 0 && slot < slotCount; }
inline bool slotInUse(int slot) { return isSlot(slot) && SlotTable[slot] == 1; }

// An effect's parameter arrays as they stand at load: `setDefaults(params,
// slot)` applied to every slot.
template <class Params, class SetDefaults>
constexpr Params defaultsInEverySlot(SetDefaults setDefaults)
{
    Params params{};
    for (int slot = 0; slot < slotCount; ++slot)
        setDefaults(params, slot);
    return params;
}

// Reserves the lowest free slot; returns it, or -1 when none is free.
int slotsReserveNext();
// Takes back one slot (0 to 43) or, given -1, every slot. Other values are ignored.
void slotsReset(int slot);
