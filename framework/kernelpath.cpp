#include "kernelpath.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__i386__) || defined(__x86_64__)
// XCR0, the register that says which vector state the system saves.
unsigned long long extendedControl()
{
    unsigned eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

bool detectAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool osSavesVectors = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
    if (!osSavesVectors || (extendedControl() & 0x6) != 0x6)  // XMM and YMM state
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_AVX2) != 0;
}
#else
// No AVX2 units are built here; the SSE2 paths run where the compiler maps
// them (WebAssembly SIMD).
bool detectAvx2() { return false; }
#endif

}  // namespace

// Before the path in use below, which is held to it.
const bool machineAvx2 = detectAvx2();

namespace {

KernelPath heldToMachine(KernelPath wanted)
{
    return wanted == KernelPath::avx2 && !machineAvx2 ? KernelPath::sse2 : wanted;
}

KernelPath fromEnvironment()
{
    const char* named = std::getenv(kernelPathVariable);
    // Stays avx2 when the variable is unset or names anything else, then drops to sse2 if
    // unsupported.
    KernelPath wanted = KernelPath::avx2;
    if (named && std::strcmp(named, "exact") == 0)
        wanted = KernelPath::exact;
    else if (named && std::strcmp(named, "sse2") == 0)
        wanted = KernelPath::sse2;
    return heldToMachine(wanted);
}

KernelPath inUse = fromEnvironment();

}  // namespace

KernelPath kernelPath() { return inUse; }

KernelPath useKernelPath(KernelPath wanted)
{
    inUse = heldToMachine(wanted);
    return inUse;
}

const char* kernelPathName(KernelPath path)
{
    switch (path) {
    case KernelPath::exact:
        return "exact";
    case KernelPath::sse2:
        return "sse2";
    case KernelPath::avx2:
        return "avx2";
    }
    return "?";
}
