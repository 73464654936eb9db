// The fast kernels in four AVX2 lanes, from a unit of their own compiled
// with -mavx2: call only where machineHasAvx2().
#pragma once

// out[i] = fastSin(in[i]) (kernel 0), fastCos (1) or fastTanh (2), four
// lanes at a time; `count` a multiple of 4.
void fastKernelsInFourLanes(const double* in, double* out, long count, int kernel);
