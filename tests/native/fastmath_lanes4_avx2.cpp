/*
 * Runs one fast kernel over an array, four doubles at a time; the memcpy loads and stores need no
 * alignment.
 */
#include "fastmath_lanes4.h"

#include "fastmath.h"

void fastKernelsInFourLanes(const double* in, double* out, long count, int kernel)
{
    for (long i = 0; i < count; i += 4) {
        Lanes4 v;
        __builtin_memcpy(&v, in + i, sizeof v);
        const Lanes4 r = kernel == 0 ? fastSin(v) : kernel == 1 ? fastCos(v) : fastTanh(v);
        __builtin_memcpy(out + i, &r, sizeof r);
    }
}
