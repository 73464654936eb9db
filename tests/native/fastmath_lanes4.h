// The fast kernels in four AVX2 lanes, from a unit of their own compiled
// with -mavx2: call only where machineHasAvx2().
#pragma once

// out[i] = fastSin(in[i]) (sine) or fastTanh(in[i]), four lanes at a time;
// `count` a multiple of 4.
void fastKernelsInFourLanes(const double* in, double* out, long count, bool sine);
