#include "saturation_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "saturation_params.h"
#include "samples.h"

namespace {
// What a meter records of a value already truncated toward zero: its
// magnitude, held to the entry's 32 bits (|INT32_MIN| does not fit).
inline int32_t magnitudeOf(int32_t v)
{
    const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return static_cast<int32_t>(std::min<uint32_t>(m, std::numeric_limits<int32_t>::max()));
}

template <class Sample>
inline Sample narrowed(int32_t v)
{
    return static_cast<Sample>(std::clamp<int32_t>(v, std::numeric_limits<Sample>::min(),
                                                   std::numeric_limits<Sample>::max()));
}

struct Peaks {
    int32_t left = 0;
    int32_t right = 0;
};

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

// Peak magnitudes of frames [first, end), left and right.
template <class Sample>
Peaks peaksOf(const Sample* samples, uint32_t first, uint32_t end)
{
    Peaks peaks;
    for (uint32_t i = first; i < end; ++i) {
        peaks.left = std::max(peaks.left, magnitudeOf(samples[2 * i]));
        peaks.right = std::max(peaks.right, magnitudeOf(samples[2 * i + 1]));
    }
    return peaks;
}

// Frames [first, end) through the curve and the gain. The result is
// truncated once, to 32 bits: the buffer gets it narrowed to the sample
// width, the output meters (when `measured`) see it whole. Nothing else
// waits on the tanh calls, so the loop runs at their pace.
template <bool measured, class Sample, class Curve>
Peaks shapeFrames(Sample* samples, uint32_t first, uint32_t end, const Curve& curve, double G)
{
    Peaks out;
    for (uint32_t i = first; i < end; ++i) {
        const int32_t oL = truncateToSample<int32_t>(curve(samples[2 * i]) * G);
        const int32_t oR = truncateToSample<int32_t>(curve(samples[2 * i + 1]) * G);
        samples[2 * i] = narrowed<Sample>(oL);
        samples[2 * i + 1] = narrowed<Sample>(oR);
        if constexpr (measured) {
            out.left = std::max(out.left, magnitudeOf(oL));
            out.right = std::max(out.right, magnitudeOf(oR));
        }
    }
    return out;
}

template <class Sample>
void saturationFrames(Sample* samples, uint32_t frames, uint32_t position, double F,
                      const SaturationSettings& s, MeterRings* meters)
{
    // A bypassed slot shows its unchanged input, wherever the meters are set.
    if (s.bypass != 0) {
        if (meters)
            blockwise(frames, position, meters,
                      [&](uint32_t first, uint32_t end) { return peaksOf(samples, first, end); });
        return;
    }

    // Stored values are used as they stand: every int16 value gives finite
    // T > 0, k != 0 and G > 0, and the narrowing saturates.
    const double T = std::pow(10.0, s.satThreshold * 0.1 * 0.05) * F;
    const double k = (0.000001 + 0.001 * s.satDrive) * 10 / F;
    const double k2 = 0.99 * k;
    const double G = std::pow(10.0, s.outVolume * 0.1 * 0.05);
    const bool meterInput = meters && s.meterPoint == meterAtInput;
    const bool meterOutput = meters && s.meterPoint == meterAtOutput;
    // Tape bends both half-waves, the negative one 1 % softer; tube only the
    // positive one. Both comparisons are strict: x = T and x = -T pass.
    auto tape = [=](double x) {
        if (x > T)
            return T + std::tanh((x - T) * k) / k;
        if (x < -T)
            return -T + std::tanh((x + T) * k2) / k2;
        return x;
    };
    auto tube = [=](double x) { return x > T ? T + std::tanh((x - T) * k) / k : x; };

    // The curve is chosen once per buffer: the frame loop holds only one.
    auto run = [&](auto curve) {
        blockwise(frames, position, meters, [&](uint32_t first, uint32_t end) {
            if (meterOutput)
                return shapeFrames<true>(samples, first, end, curve, G);
            const Peaks in = meterInput ? peaksOf(samples, first, end) : Peaks{};
            shapeFrames<false>(samples, first, end, curve, G);
            return in;
        });
    };
    if (s.satType == satTypeTape)
        run(tape);
    else
        run(tube);
}
}  // namespace

void saturationProcess16(int16_t* samples, uint32_t frames, uint32_t position, double fullScale,
                         const SaturationSettings& settings, MeterRings* meters)
{
    saturationFrames(samples, frames, position, fullScale, settings, meters);
}

void saturationProcess32(int32_t* samples, uint32_t frames, uint32_t position, double fullScale,
                         const SaturationSettings& settings, MeterRings* meters)
{
    saturationFrames(samples, frames, position, fullScale, settings, meters);
}
