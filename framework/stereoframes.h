// A stereo frame of 16- or 32-bit samples as a pair of doubles, and back
// with truncateToSample's rule (toward zero, saturated, NaN as 0), in SSE2.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "suitemath.h"

inline SuiteDouble2 frameValues(const int16_t* frame)
{
    int32_t both;
    std::memcpy(&both, frame, sizeof both);
    const __m128i packed = _mm_cvtsi32_si128(both);
    return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
}

inline SuiteDouble2 frameValues(const int32_t* frame)
{
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
}

// NaN lanes become 0, then the values are held to [lowest, highest].
inline __m128d heldToRange(SuiteDouble2 v, double lowest, double highest)
{
    const __m128d finite = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_min_pd(_mm_max_pd(finite, _mm_set1_pd(lowest)), _mm_set1_pd(highest));
}

inline void storeTruncated(int16_t* frame, SuiteDouble2 v)
{
    const __m128i whole = _mm_cvttpd_epi32(heldToRange(v, -32768.0, 32767.0));
    const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(frame, &both, sizeof both);
}

inline void storeTruncated(int32_t* frame, SuiteDouble2 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_cvttpd_epi32(heldToRange(v, -2147483648.0, 2147483647.0)));
}
