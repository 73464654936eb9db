// A 16-bit sample takes one of 65536 values, so for one setting of the curve
// each value has one result. A slot keeps the results it has computed, each
// the first time a sample needs it, until the setting changes; 32-bit
// buffers are computed sample by sample.
#pragma once

#include <cstdint>

#include "slots.h"

inline constexpr uint32_t curveTableEntries = 65536;

struct CurveTable {
    double setting[4];                      // threshold, knee, gain and curve the results belong to
    uint32_t known[curveTableEntries / 32];  // bit v set: result[v] holds the result of sample value v - 32768
    int32_t result[curveTableEntries];       // the output before it is narrowed to 16 bits
};

// A slot's table, or null while it has none (it is then computed directly):
// 270,336 bytes per slot in use, allocated with the slot, never while
// processing.
extern CurveTable* curveTables[slotCount];

// Gives the slot a table that knows nothing yet, reusing one it owns.
void curveTableAcquire(int slot);
void curveTableRelease(int slot);
void curveTablesReleaseAll();
