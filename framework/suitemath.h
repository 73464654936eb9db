// The suite's own mathematics for the sound routines: sine, cosine,
// hyperbolic tangent, powers of ten and the base-10 logarithm, each within
// 1 ulp of the exact value, in plain IEEE double arithmetic. The same code
// runs in the plug-ins and in every native build, so a render does not depend
// on the C runtime of the host or on the precision its process gives the x87
// unit. It needs no <windows.h> and no library beyond the compiler's.
//
// Every function comes as a scalar and, where a routine has two values to
// take at once (two frames, or the left and the right channel), as a pair
// whose lanes are computed independently and bit-identically to the scalar.
// The code is SSE2 (x86 and x86-64); a pair costs about what one value does.
//
// Accuracy holds over these arguments (a native test checks them against
// correctly rounded values):
//   suiteSin, suiteCos: |x| < 2^36 (about 6.9e10 radians); larger finite
//     arguments up to 2^50 are reduced less precisely, and beyond that, or
//     for infinities and NaN, the result is NaN.
//   suiteTanh: every double.
//   suiteExp10: every double (overflow gives +inf, underflow 0).
//   suiteLog10: every positive double; 0 gives -inf, negative values NaN.
#pragma once

#include <cstdint>

// Two doubles that travel together through one instruction.
// Lanes are read and written with [0] and [1]; SuiteDouble2{a, b} makes one.
typedef double SuiteDouble2 __attribute__((vector_size(16)));

// A phase offset of an oscillator within [-pi, pi], with its cosine and sine
// for the angle sum. The default is no offset.
struct LfoPhase {
    double angle = 0, cosOf = 1, sinOf = 0;
};

double suiteSin(double x);
SuiteDouble2 suiteSin(SuiteDouble2 x);
double suiteCos(double x);
SuiteDouble2 suiteCos(SuiteDouble2 x);
double suiteTanh(double x);
SuiteDouble2 suiteTanh(SuiteDouble2 x);
double suiteExp10(double x);  // 10 to the power x
SuiteDouble2 suiteExp10(SuiteDouble2 x);
double suiteLog10(double x);

// The phase `angle` radians, held to [-pi, pi] (an exact remainder).
LfoPhase lfoPhaseOf(double angle);
