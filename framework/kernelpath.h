// Which code the sound routines run: the exact kernels alone, or the fast
// paths (two lanes of SSE2, or four of AVX2) that check every sample against
// a proven error bound and fall back to the exact kernels where the bound
// leaves the result in doubt. Every path writes the same samples.
//
// The path is chosen once, when the library (or program) loads: the best
// the processor and the operating system support, or the one the
// environment variable FXSUITE_KERNELS names ("exact", "sse2" or "avx2"),
// held to what the machine supports.
#pragma once

#include <cstdint>

enum class KernelPath { exact, sse2, avx2 };

inline constexpr const char* kernelPathVariable = "FXSUITE_KERNELS";

// True when the processor has AVX2 and the operating system saves the YMM
// registers (CPUID and XGETBV): found once, at load, and read inline by
// every buffer's call.
extern const bool machineAvx2;
inline bool machineHasAvx2() { return machineAvx2; }

// The path in use.
KernelPath kernelPath();

// Zeroes the upper halves of the vector registers (VZEROUPPER), for code
// entered from a host; call only where machineHasAvx2(). A thread whose
// upper halves were left in use (under Wine after LoadLibrary, and from its
// start) runs every SSE instruction with a dependency on its destination's
// previous value: the SSE code of the sound routines then runs several
// times slower. The halves are the caller's to lose on every calling
// convention.
void zeroUpperHalvesAvx2();

// Makes `wanted`, held to what the machine supports, the path in use and
// returns it; for tests that compare the paths within one process.
KernelPath useKernelPath(KernelPath wanted);

const char* kernelPathName(KernelPath path);

// The AVX2 units are built for x86 alone (not for WebAssembly): elsewhere no
// path is AVX2, and the calls into those units fall away at compile time.
#if defined(__i386__) || defined(__x86_64__)
inline constexpr bool avx2Built = true;
#else
inline constexpr bool avx2Built = false;
#endif
inline bool isAvx2Path(KernelPath path) { return avx2Built && path == KernelPath::avx2; }

// A fast routine as its four builds, SSE2 and AVX2 for each sample width,
// and the one a path runs for a buffer of `Sample` (int16_t or int32_t):
// the AVX2 build on the AVX2 path (where it is built), else the SSE2 one.
template <class... Args>
struct FastRoutine {
    void (*sse2For16)(int16_t* samples, Args...);
    void (*sse2For32)(int32_t* samples, Args...);
    void (*avx2For16)(int16_t* samples, Args...);
    void (*avx2For32)(int32_t* samples, Args...);

    template <class Sample>
    void operator()(KernelPath path, Sample* samples, Args... args) const
    {
        if constexpr (sizeof(Sample) == 2)
            (isAvx2Path(path) ? avx2For16 : sse2For16)(samples, args...);
        else
            (isAvx2Path(path) ? avx2For32 : sse2For32)(samples, args...);
    }
};
