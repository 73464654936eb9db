// The transfer curve of one setting, shared by the exact routine and the
// fast paths (which compute every doubtful sample with it). Internal to
// each unit that includes it, so that a unit compiled for AVX2 keeps its
// copy to itself.
#pragma once

#include <emmintrin.h>

#include "lanes.h"
#include "suitemath.h"

namespace {

// Tape bends both half-waves, the negative one 1 % softer; tube only the
// positive one. Both comparisons are strict: x = T and x = -T pass.
struct Curve {
    double T, k, k2;
    bool tape;

    double operator()(double x) const
    {
        if (x > T)
            return T + suiteTanh((x - T) * k) / k;
        if (tape && x < -T)
            return -T + suiteTanh((x + T) * k2) / k2;
        return x;
    }

    // Two samples at once, each exactly as above: one tanh call for both,
    // and no branch on the lanes.
    SuiteDouble2 operator()(SuiteDouble2 x) const
    {
        const __m128d threshold = _mm_set1_pd(T);
        const __m128d upper = _mm_cmpgt_pd(x, threshold);
        const __m128d lower = tape ? _mm_cmplt_pd(x, -threshold) : _mm_setzero_pd();
        const __m128d bent = _mm_or_pd(upper, lower);
        if (_mm_movemask_pd(bent) == 0)
            return x;
        const SuiteDouble2 argument =
            _mm_or_pd(_mm_and_pd(upper, (x - T) * k), _mm_and_pd(lower, (x + T) * k2));
        const SuiteDouble2 t = suiteTanh(argument);
        const SuiteDouble2 y = _mm_or_pd(_mm_and_pd(upper, T + t / k), _mm_and_pd(lower, -T + t / k2));
        return _mm_or_pd(y, _mm_andnot_pd(bent, x));
    }
};

// A 32-bit sample through the curve and the gain, truncated once.
inline int32_t shapedSample(const Curve& curve, double G, int32_t x)
{
    return truncatedSample<int32_t>(curve(static_cast<double>(x)) * G);
}

}  // namespace
