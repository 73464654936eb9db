// A 16-bit sample takes one of 65536 values, so for one setting of the curve
// each value has one result. An instance keeps the results it has computed,
// each the first time a sample needs it, until its curve's key changes;
// 32-bit buffers are computed sample by sample.
#pragma once

#include <cstdint>


inline constexpr uint32_t curveTableEntries = 65536;

struct CurveTable {
    uint32_t known[curveTableEntries / 32];  // bit v set: result[v] holds the result of sample value v - 32768
    int32_t result[curveTableEntries];       // the output before it is narrowed to 16 bits
};

// An instance holds a table or none (it is then computed directly): 270,336
// bytes, allocated with the instance, never while processing.

// Gives `table` a table that knows nothing yet, reusing one it holds; false
// when memory fails (it is then null).
bool curveTableAcquire(CurveTable*& table);
void curveTableRelease(CurveTable*& table);
// The table knows nothing again: a new curve's results are to come.
void curveTableForget(CurveTable& table);
