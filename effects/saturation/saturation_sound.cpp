#include "saturation_sound.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "kernelpath.h"
#include "saturation_curve.h"
#include "saturation_fast.h"
#include "saturation_params.h"
#include "samples.h"
#include "suitemath.h"

namespace {
// What a meter records of a value already truncated toward zero: its
// magnitude, held to the entry's 32 bits (|INT32_MIN| does not fit). Without
// a branch: audio's signs are a coin toss to the branch predictor.
inline int32_t magnitudeOf(int32_t v)
{
    const uint32_t sign = static_cast<uint32_t>(v >> 31);
    const uint32_t m = (static_cast<uint32_t>(v) ^ sign) - sign;
    return static_cast<int32_t>(std::min<uint32_t>(m, std::numeric_limits<int32_t>::max()));
}

template <class Sample>
inline Sample narrowed(int32_t v)
{
    return static_cast<Sample>(std::clamp<int32_t>(v, std::numeric_limits<Sample>::min(),
                                                   std::numeric_limits<Sample>::max()));
}

using Peaks = StereoPeaks;

// Walks the buffer one block of the ring at a time (blocks of 2048 frames
// keyed to the host position, which wraps modulo 2^32). `measure(first,
// end)` processes frames [first, end) and returns their peaks; they raise
// the block's entries, which are emptied first when the block starts here.
// Raising once per block gives the rings the same contents as raising at
// every frame; the panel may only see the peaks one block later.
template <class Measure>
void blockwise(uint32_t frames, uint32_t position, MeterRings* meters, Measure measure)
{
    for (uint32_t first = 0; first < frames;) {
        const uint32_t p = position + first;
        const uint32_t end = first + std::min(frames - first, meterBlockFrames - p % meterBlockFrames);
        const Peaks peaks = measure(first, end);
        if (meters) {
            const uint32_t e = meterEntryOf(p);
            if (meterBlockStarts(p)) {
                meters->left[e].store(0, std::memory_order_relaxed);
                meters->right[e].store(0, std::memory_order_relaxed);
            }
            meterRaise(meters->left[e], peaks.left);
            meterRaise(meters->right[e], peaks.right);
        }
        first = end;
    }
}

// Peak magnitudes of frames [first, end), left and right. Lanes keep the
// least of -|x|, which every sample has (-|INT32_MIN| is INT32_MIN): even
// lanes the left channel, odd ones the right.
template <class Sample>
inline __m128i leastNegatedMagnitudes(__m128i least, __m128i v)
{
    if constexpr (sizeof(Sample) == 2)
        return _mm_min_epi16(least, _mm_min_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)));
    else {
        const __m128i sign = _mm_srai_epi32(v, 31);
        const __m128i negated = _mm_sub_epi32(sign, _mm_xor_si128(v, sign));
        const __m128i above = _mm_cmpgt_epi32(least, negated);
        return _mm_or_si128(_mm_and_si128(above, negated), _mm_andnot_si128(above, least));
    }
}

template <class Sample>
Peaks peaksOf(const Sample* samples, uint32_t first, uint32_t end)
{
    constexpr uint32_t framesPerVector = 8 / sizeof(Sample);
    __m128i least = _mm_setzero_si128();
    uint32_t i = first;
    for (; end - i >= framesPerVector; i += framesPerVector) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i));
        least = leastNegatedMagnitudes<Sample>(least, v);
    }
    alignas(16) Sample lanes[16 / sizeof(Sample)];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least);
    Peaks peaks;
    for (uint32_t lane = 0; lane < 2 * framesPerVector; lane += 2) {
        peaks.left = std::max(peaks.left, magnitudeOf(lanes[lane]));
        peaks.right = std::max(peaks.right, magnitudeOf(lanes[lane + 1]));
    }
    for (; i < end; ++i) {
        peaks.left = std::max(peaks.left, magnitudeOf(samples[2 * i]));
        peaks.right = std::max(peaks.right, magnitudeOf(samples[2 * i + 1]));
    }
    return peaks;
}

// What a frame's samples become: the curve and the gain, truncated once to
// 32 bits (the buffer gets it narrowed to the sample width, the output
// meters see it whole).
struct Shaper {
    Curve curve;
    double G;

    void operator()(const int32_t* in, int32_t* out) const
    {
        const SuiteDouble2 y = curve(SuiteDouble2{static_cast<double>(in[0]), static_cast<double>(in[1])}) * G;
        out[0] = truncateToSample<int32_t>(y[0]);
        out[1] = truncateToSample<int32_t>(y[1]);
    }
};

// 16-bit samples through the slot's table, filled as values first occur.
struct TableShaper {
    Curve curve;
    double G;
    CurveTable& table;

    int32_t of(int16_t x) const
    {
        const uint32_t v = static_cast<uint32_t>(x + 32768);
        uint32_t& word = table.known[v / 32];
        const uint32_t bit = uint32_t{1} << (v % 32);
        if ((word & bit) == 0) {
            table.result[v] = truncateToSample<int32_t>(curve(static_cast<double>(x)) * G);
            word |= bit;
        }
        return table.result[v];
    }
    void operator()(const int16_t* in, int32_t* out) const
    {
        out[0] = of(in[0]);
        out[1] = of(in[1]);
    }
};

// 16-bit samples without a table.
struct DirectShaper16 {
    Shaper shaper;
    void operator()(const int16_t* in, int32_t* out) const
    {
        const int32_t wide[2] = {in[0], in[1]};
        shaper(wide, out);
    }
};

// Frames [first, end) through `shape`.
template <bool measured, class Sample, class Shape>
Peaks shapeFrames(Sample* samples, uint32_t first, uint32_t end, const Shape& shape)
{
    Peaks out;
    for (uint32_t i = first; i < end; ++i) {
        int32_t o[2];
        shape(samples + 2 * i, o);
        samples[2 * i] = narrowed<Sample>(o[0]);
        samples[2 * i + 1] = narrowed<Sample>(o[1]);
        if constexpr (measured) {
            out.left = std::max(out.left, magnitudeOf(o[0]));
            out.right = std::max(out.right, magnitudeOf(o[1]));
        }
    }
    return out;
}

template <class Sample>
void saturationFrames(Sample* samples, uint32_t frames, uint32_t position, const SaturationSettings& s,
                      const SaturationShape& shape, MeterRings* meters, CurveTable* table)
{
    // A bypassed slot shows its unchanged input, wherever the meters are set.
    if (s.bypass != 0) {
        if (meters)
            blockwise(frames, position, meters,
                      [&](uint32_t first, uint32_t end) { return peaksOf(samples, first, end); });
        return;
    }

    const double T = shape.T, k = shape.k, G = shape.G;
    const bool tape = shape.tape;
    const Curve curve{T, k, shape.k2, tape};
    const bool meterInput = meters && s.meterPoint == meterAtInput;
    const bool meterOutput = meters && s.meterPoint == meterAtOutput;

    auto run = [&](const auto& shaper) {
        blockwise(frames, position, meters, [&](uint32_t first, uint32_t end) {
            if (meterOutput)
                return shapeFrames<true>(samples, first, end, shaper);
            const Peaks in = meterInput ? peaksOf(samples, first, end) : Peaks{};
            shapeFrames<false>(samples, first, end, shaper);
            return in;
        });
    };
    if constexpr (sizeof(Sample) == 2) {
        if (table) {
            run(TableShaper{curve, G, *table});
        } else {
            run(DirectShaper16{Shaper{curve, G}});
        }
    } else {
        const KernelPath path = kernelPath();
        if (path == KernelPath::exact || !shape.fastPays)
            return run(Shaper{curve, G});
        const auto shapeFast = isAvx2Path(path) ? saturationShapeAvx2 : saturationShapeSse2;
        blockwise(frames, position, meters, [&](uint32_t first, uint32_t end) {
            const Peaks in = shapeFast(samples + 2 * size_t{first}, end - first, shape);
            return meterOutput ? peaksOf(samples, first, end) : meterInput ? in : Peaks{};
        });
    }
}
}  // namespace

// Stored values are used as they stand: every int16 value gives finite
// T > 0, k != 0 and G > 0, and the narrowing saturates.
SaturationShape saturationShapeFor(const SaturationKey& key)
{
    const double F = key.fullScale;
    const double T = suiteExp10(key.satThreshold * 0.1 * 0.05) * F;
    const double k = (0.000001 + 0.001 * key.satDrive) * 10 / F;
    const double G = suiteExp10(key.outVolume * 0.1 * 0.05);
    return saturationShapeOf(T, k, G, key.satType == satTypeTape);
}

void saturationProcess16(int16_t* samples, uint32_t frames, uint32_t position, const SaturationSettings& settings,
                         const SaturationShape& shape, MeterRings* meters, CurveTable* table)
{
    saturationFrames(samples, frames, position, settings, shape, meters, table);
}

void saturationProcess32(int32_t* samples, uint32_t frames, uint32_t position, const SaturationSettings& settings,
                         const SaturationShape& shape, MeterRings* meters)
{
    saturationFrames(samples, frames, position, settings, shape, meters, nullptr);
}
