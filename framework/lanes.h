// Lanes of doubles for the fast paths: two (SSE2) or four (AVX2) values that
// travel through one instruction, each rounded exactly as the scalar
// arithmetic would round it. Generic code is written once for both widths
// with the vector types' operators; loads, stores and conversions have an
// overload per width.
//
// Everything here has internal linkage: a unit compiled with -mavx2 gets its
// own copies, and the linker can never hand an AVX2 copy of a helper to the
// code that runs on machines without it.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace {

typedef double Lanes2 __attribute__((vector_size(16)));
#if defined(__AVX2__)
typedef double Lanes4 __attribute__((vector_size(32)));
#endif

// The same bits as 64-bit integers, for the bit tricks (sign, exponent).
template <class V>
using BitsOf = decltype(V{} < V{});

template <class V>
constexpr int laneCount = sizeof(V) / sizeof(double);

// By the instructions: GCC builds a lane-by-lane splat of a value known only
// at run time in several shuffles. (Not V{} + v: 0 + -0 is +0.)
template <class V>
[[gnu::always_inline]] inline V splat(double v)
{
#if defined(__AVX2__)
    if constexpr (laneCount<V> == 4)
        return (V)_mm256_set1_pd(v);
    else
#endif
        return (V)_mm_set1_pd(v);
}

template <class V>
[[gnu::always_inline]] inline V absOf(V v)
{
    return (V)((BitsOf<V>)v & ~(BitsOf<V>)splat<V>(-0.0));
}

// Masks are lanes of all ones or all zeros, kept as doubles and made with
// the instructions themselves: GCC's generic vector comparisons rebuild
// some of them lane by lane in integer registers on SSE2.
[[gnu::always_inline]] inline Lanes2 above(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_cmpgt_pd(a, b); }
[[gnu::always_inline]] inline Lanes2 below(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_cmplt_pd(a, b); }
[[gnu::always_inline]] inline Lanes2 atMost(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_cmple_pd(a, b); }
[[gnu::always_inline]] inline Lanes2 either(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_or_pd(a, b); }
// a where the mask is set, b elsewhere.
[[gnu::always_inline]] inline Lanes2 select(Lanes2 m, Lanes2 a, Lanes2 b)
{
    return (Lanes2)_mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b));
}
// A bit per lane, lane 0 in bit 0.
[[gnu::always_inline]] inline int laneBits(Lanes2 m) { return _mm_movemask_pd(m); }
// The lesser and the greater of a and b, lane by lane; b where a is NaN.
[[gnu::always_inline]] inline Lanes2 lesserOf(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_min_pd(a, b); }
[[gnu::always_inline]] inline Lanes2 greaterOf(Lanes2 a, Lanes2 b) { return (Lanes2)_mm_max_pd(a, b); }

#if defined(__AVX2__)
[[gnu::always_inline]] inline Lanes4 above(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_cmp_pd(a, b, _CMP_GT_OQ); }
[[gnu::always_inline]] inline Lanes4 below(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_cmp_pd(a, b, _CMP_LT_OQ); }
[[gnu::always_inline]] inline Lanes4 atMost(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_cmp_pd(a, b, _CMP_LE_OQ); }
[[gnu::always_inline]] inline Lanes4 either(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_or_pd(a, b); }
[[gnu::always_inline]] inline Lanes4 select(Lanes4 m, Lanes4 a, Lanes4 b)
{
    return (Lanes4)_mm256_or_pd(_mm256_and_pd(m, a), _mm256_andnot_pd(m, b));
}
[[gnu::always_inline]] inline int laneBits(Lanes4 m) { return _mm256_movemask_pd(m); }
[[gnu::always_inline]] inline Lanes4 lesserOf(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_min_pd(a, b); }
[[gnu::always_inline]] inline Lanes4 greaterOf(Lanes4 a, Lanes4 b) { return (Lanes4)_mm256_max_pd(a, b); }
#endif

// The lanes 0, 1, ... added to `first`.
template <class V>
[[gnu::always_inline]] inline V countingFrom(double first)
{
    V v;
    for (int i = 0; i < laneCount<V>; ++i)
        v[i] = first + i;
    return v;
}

// NaN lanes become 0, the others are held to [lowest, highest].
[[gnu::always_inline]] inline __m128d heldLanes(Lanes2 v, double lowest, double highest)
{
    const __m128d finite = _mm_and_pd((__m128d)v, _mm_cmpord_pd((__m128d)v, (__m128d)v));
    return _mm_min_pd(_mm_max_pd(finite, _mm_set1_pd(lowest)), _mm_set1_pd(highest));
}

// The lanes truncated toward zero after heldLanes: the integers a store
// writes, two 32-bit integers in the low half.
[[gnu::always_inline]] inline __m128i truncatedLanes(Lanes2 v, double lowest, double highest)
{
    return _mm_cvttpd_epi32(heldLanes(v, lowest, highest));
}

// The values of frames held one a lane spread over the left and right
// lanes of frames as loadLanes gives them: the lower half of the frames
// (v0 v0 v1 v1 ...), and the upper half.
[[gnu::always_inline]] inline Lanes2 lowerFramesSpread(Lanes2 v) { return (Lanes2)_mm_unpacklo_pd(v, v); }
[[gnu::always_inline]] inline Lanes2 upperFramesSpread(Lanes2 v) { return (Lanes2)_mm_unpackhi_pd(v, v); }

// One stereo frame.
[[gnu::always_inline]] inline Lanes2 loadFrames2(const int16_t* frame)
{
    int32_t both;
    __builtin_memcpy(&both, frame, sizeof both);
    const __m128i packed = _mm_cvtsi32_si128(both);
    return (Lanes2)_mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
}

[[gnu::always_inline]] inline Lanes2 loadFrames2(const int32_t* frame)
{
    return (Lanes2)_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
}

[[gnu::always_inline]] inline void storeFrames2(int16_t* frame, __m128i whole)
{
    const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    __builtin_memcpy(frame, &both, sizeof both);
}

[[gnu::always_inline]] inline void storeFrames2(int32_t* frame, __m128i whole)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), whole);
}

#if defined(__AVX2__)
[[gnu::always_inline]] inline Lanes4 lowerFramesSpread(Lanes4 v) { return (Lanes4)_mm256_permute4x64_pd(v, 0x50); }
[[gnu::always_inline]] inline Lanes4 upperFramesSpread(Lanes4 v) { return (Lanes4)_mm256_permute4x64_pd(v, 0xfa); }

// Two stereo frames. The 16-bit load is one 64-bit load: two 32-bit ones
// through memory stall store forwarding.
[[gnu::always_inline]] inline Lanes4 loadFrames4(const int16_t* frames)
{
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames));
    return (Lanes4)_mm256_cvtepi32_pd(_mm_cvtepi16_epi32(packed));
}

[[gnu::always_inline]] inline Lanes4 loadFrames4(const int32_t* frames)
{
    return (Lanes4)_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frames)));
}

// As a double: GCC splits the 64-bit integer store in two on i686.
[[gnu::always_inline]] inline void storeFrames4(int16_t* frames, __m128i whole)
{
    _mm_storel_pd(reinterpret_cast<double*>(frames), _mm_castsi128_pd(_mm_packs_epi32(whole, whole)));
}

[[gnu::always_inline]] inline void storeFrames4(int32_t* frames, __m128i whole)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames), whole);
}
#endif

// N doubles from memory and back, at any alignment.
template <class V>
[[gnu::always_inline]] inline V loadDoubles(const double* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void storeDoubles(double* p, V v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// Each of the first N/2 doubles at `p` twice: p0 p0 p1 p1 ... (a value per
// frame spread over both samples of the frame).
template <class V>
[[gnu::always_inline]] inline V pairedLanes(const double* p)
{
#if defined(__AVX2__)
    if constexpr (laneCount<V> == 4)
        return (V)_mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(p)), 0b1100);
    else
#endif
        return (V)_mm_load1_pd(p);
}

// Lanes held to [lowest, highest]; for lanes that are numbers (a NaN lane
// becomes `lowest`).
[[gnu::always_inline]] inline Lanes2 limitedTo(Lanes2 v, double lowest, double highest)
{
    return (Lanes2)_mm_min_pd(_mm_max_pd(v, _mm_set1_pd(lowest)), _mm_set1_pd(highest));
}
#if defined(__AVX2__)
[[gnu::always_inline]] inline Lanes4 limitedTo(Lanes4 v, double lowest, double highest)
{
    return (Lanes4)_mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(lowest)), _mm256_set1_pd(highest));
}
#endif

// A bit per lane (lane 0 in bit 0) where the integers of truncatedNumbers
// are the same in a and b.
template <class V>
[[gnu::always_inline]] inline int equalIntegerLanes(__m128i a, __m128i b)
{
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))) & ((1 << laneCount<V>) - 1);
}

// Whether they are the same in every lane.
template <class V>
[[gnu::always_inline]] inline bool sameIntegers(__m128i a, __m128i b)
{
    return equalIntegerLanes<V>(a, b) == (1 << laneCount<V>) - 1;
}

// Lanes a0 b0 a1 b1 ... stored at `out` (left and right values of frames).
[[gnu::always_inline]] inline void storeInterleaved(double* out, Lanes2 a, Lanes2 b)
{
    _mm_storeu_pd(out, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(out + 2, _mm_unpackhi_pd(a, b));
}

#if defined(__AVX2__)
[[gnu::always_inline]] inline void storeInterleaved(double* out, Lanes4 a, Lanes4 b)
{
    const __m256d low = _mm256_unpacklo_pd(a, b), high = _mm256_unpackhi_pd(a, b);  // a0 b0 a2 b2, a1 b1 a3 b3
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(low, high, 0x31));
}
#endif

// Samples of a buffer into lanes and back, as many as the lanes hold.
template <class V, class Sample>
[[gnu::always_inline]] inline V loadLanes(const Sample* p)
{
    if constexpr (laneCount<V> == 2)
        return loadFrames2(p);
#if defined(__AVX2__)
    else
        return loadFrames4(p);
#endif
}

template <class V, class Sample>
[[gnu::always_inline]] inline void storeLanes(Sample* p, __m128i whole)
{
    if constexpr (laneCount<V> == 2)
        storeFrames2(p, whole);
#if defined(__AVX2__)
    else
        storeFrames4(p, whole);
#endif
}

// The limits a sample's value is held to before it is truncated.
template <class Sample>
inline constexpr double lowestSample = sizeof(Sample) == 2 ? -32768.0 : -2147483648.0;
template <class Sample>
inline constexpr double highestSample = sizeof(Sample) == 2 ? 32767.0 : 2147483647.0;

// The integers a store of Sample writes for lanes that are numbers below
// 2^31 in magnitude, as truncatedSample makes them for such lanes: 32-bit
// lanes held to the sample's range here, 16-bit ones by the store's packing.
[[gnu::always_inline]] inline __m128i towardZero(Lanes2 v) { return _mm_cvttpd_epi32(v); }
#if defined(__AVX2__)
[[gnu::always_inline]] inline __m128i towardZero(Lanes4 v) { return _mm256_cvttpd_epi32(v); }
#endif

template <class Sample, class V>
[[gnu::always_inline]] inline __m128i truncatedNumbers(V v)
{
    if constexpr (sizeof(Sample) == 4)
        return towardZero(limitedTo(v, lowestSample<Sample>, highestSample<Sample>));
    else
        return towardZero(v);
}

// One value as truncateToSample (samples.h) makes it a sample, here with
// internal linkage: toward zero, saturated, NaN as 0.
template <class Sample>
[[gnu::always_inline]] inline Sample truncatedSample(double v)
{
    const __m128i whole = truncatedLanes(Lanes2{v, v}, lowestSample<Sample>, highestSample<Sample>);
    return static_cast<Sample>(_mm_cvtsi128_si32(whole));
}

}  // namespace
