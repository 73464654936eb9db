#include "saturation_sound.h"

#include <cmath>

#include "saturation_params.h"
#include "samples.h"

namespace {
// What a meter records of a value: its magnitude truncated toward zero, held
// to the entry's 32 bits.
inline int32_t magnitudeOf(double v) { return truncateToSample<int32_t>(std::fabs(v)); }

// A block's entry is emptied at its first frame, before that frame counts.
inline void meterHousekeeping(MeterRings& rings, uint32_t position, uint32_t entry)
{
    if (meterBlockStarts(position)) {
        rings.left[entry].store(0, std::memory_order_relaxed);
        rings.right[entry].store(0, std::memory_order_relaxed);
    }
}

template <class Sample>
void meterOnly(const Sample* samples, uint32_t frames, uint32_t position, MeterRings& rings)
{
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t p = position + i;  // wraps modulo 2^32
        const uint32_t e = meterEntryOf(p);
        meterHousekeeping(rings, p, e);
        meterRaise(rings.left[e], magnitudeOf(samples[2 * i]));
        meterRaise(rings.right[e], magnitudeOf(samples[2 * i + 1]));
    }
}

template <class Sample>
void saturationFrames(Sample* samples, uint32_t frames, uint32_t position, double F,
                      const SaturationSettings& s, MeterRings* meters)
{
    // A bypassed slot shows its unchanged input, wherever the meters are set.
    if (s.bypass != 0) {
        if (meters)
            meterOnly(samples, frames, position, *meters);
        return;
    }
    // Stored values are used as they stand: every int16 value gives finite
    // T > 0, k != 0 and G > 0, and the narrowing saturates.
    const double T = std::pow(10.0, s.satThreshold * 0.1 * 0.05) * F;
    const double k = (0.000001 + 0.001 * s.satDrive) * 10 / F;
    const double k2 = 0.99 * k;
    const double G = std::pow(10.0, s.outVolume * 0.1 * 0.05);
    const bool tape = s.satType == satTypeTape;
    const bool meterInput = meters && s.meterPoint == meterAtInput;
    const bool meterOutput = meters && s.meterPoint == meterAtOutput;
    auto curve = [=](double x) {
        if (x > T)
            return T + std::tanh((x - T) * k) / k;
        if (tape && x < -T)
            return -T + std::tanh((x + T) * k2) / k2;
        return x;
    };

    for (uint32_t i = 0; i < frames; ++i) {
        const double xL = samples[2 * i];
        const double xR = samples[2 * i + 1];
        const uint32_t p = position + i;  // wraps modulo 2^32
        const uint32_t e = meterEntryOf(p);
        if (meters)
            meterHousekeeping(*meters, p, e);
        if (meterInput) {
            meterRaise(meters->left[e], magnitudeOf(xL));
            meterRaise(meters->right[e], magnitudeOf(xR));
        }
        const double oL = curve(xL) * G;
        const double oR = curve(xR) * G;
        samples[2 * i] = truncateToSample<Sample>(oL);
        samples[2 * i + 1] = truncateToSample<Sample>(oR);
        // The output meters see the value before it is narrowed to the sample.
        if (meterOutput) {
            meterRaise(meters->left[e], magnitudeOf(oL));
            meterRaise(meters->right[e], magnitudeOf(oR));
        }
    }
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
