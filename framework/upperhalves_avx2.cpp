/*
 * Clears the upper YMM halves, keeping the low 128 bits.
 */
#include <immintrin.h>

#include "kernelpath.h"

// Dirty upper halves can slow later SSE code.
void zeroUpperHalvesAvx2() { _mm256_zeroupper(); }
