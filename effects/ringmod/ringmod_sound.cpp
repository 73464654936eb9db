#include "ringmod_sound.h"

#include <cmath>

#include "ringmod_params.h"
#include "samples.h"

namespace {
template <class Sample>
void ringmodFrames(Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                   const RingmodSettings& settings)
{
    // Stored values outside the design ranges come only from blocks; the
    // sound holds them (an LFO speed of 0 would make K infinite).
    const double F = heldTo(settings.ringFreq, ringFreqParam);
    const double fL = heldTo(settings.lfoSpeed, lfoSpeedParam) * 0.01;
    const double dL = heldTo(settings.lfoDepth, lfoDepthParam) * 0.001;
    const double d = heldTo(settings.ringDepth, ringDepthParam) * 0.001;
    const double R = sampleRate;
    const double wC = 2 * suitePi * F / R;
    const double wL = 2 * suitePi * fL / R;
    const double K = dL * F / fL;

    // Gains are computed a block at a time, apart from the samples: the loop
    // of sine calls then runs without the conversions in between, which
    // measurably shortens it.
    constexpr uint32_t blockFrames = 256;
    double gains[blockFrames];
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        for (uint32_t i = 0; i < count; ++i) {
            const double n = static_cast<uint32_t>(position + first + i);  // wraps modulo 2^32
            const double phi = wC * n - K * std::sin(wL * n);
            gains[i] = d * std::sin(phi) - (d - 1);
        }
        Sample* block = samples + 2 * size_t(first);
        for (uint32_t i = 0; i < count; ++i) {
            block[2 * i] = truncateToSample<Sample>(block[2 * i] * gains[i]);
            block[2 * i + 1] = truncateToSample<Sample>(block[2 * i + 1] * gains[i]);
        }
    }
}
}  // namespace

void ringmodProcess16(int16_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const RingmodSettings& settings)
{
    if (sampleRate != 0)
        ringmodFrames(samples, frames, position, sampleRate, settings);
}

void ringmodProcess32(int32_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const RingmodSettings& settings)
{
    if (sampleRate != 0)
        ringmodFrames(samples, frames, position, sampleRate, settings);
}
