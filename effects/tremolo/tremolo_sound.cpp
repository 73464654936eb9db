#include "tremolo_sound.h"

#include "tremolo_params.h"

namespace {
template <class Sample, double (*shape)(double), bool autopan>
void tremoloFrames(Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                   const TremoloSettings& settings)
{
    // Stored values outside the design ranges come only from blocks; held,
    // they keep 1 + A above zero and every gain within [0, 1].
    const double A = heldTo(settings.modDepth, modDepthRange) * 0.001;
    const double B = 2 * suitePi * (heldTo(settings.modSpeed, modSpeedRange) * 0.01) / sampleRate;
    const double norm = 1 + A;

    for (uint32_t i = 0; i < frames; ++i) {
        const double n = static_cast<uint32_t>(position + i);  // wraps modulo 2^32
        const double aw = A * shape(B * n);
        const double gL = (1 + aw) / norm;
        const double gR = autopan ? (1 - aw) / norm : gL;
        samples[2 * i] = truncateToSample<Sample>(samples[2 * i] * gL);
        samples[2 * i + 1] = truncateToSample<Sample>(samples[2 * i + 1] * gR);
    }
}

template <class Sample>
void tremoloDispatch(Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                     const TremoloSettings& s)
{
    if (sampleRate == 0)
        return;  // no timeline to key the LFO to
    const bool autopan = s.modMode == modAutopan;
    switch (s.modFunction) {
    case modSine:
        return autopan ? tremoloFrames<Sample, sineShape, true>(samples, frames, position, sampleRate, s)
                       : tremoloFrames<Sample, sineShape, false>(samples, frames, position, sampleRate, s);
    case modTriangle:
        return autopan ? tremoloFrames<Sample, triangleShape, true>(samples, frames, position, sampleRate, s)
                       : tremoloFrames<Sample, triangleShape, false>(samples, frames, position, sampleRate, s);
    default:
        return autopan ? tremoloFrames<Sample, squareShape, true>(samples, frames, position, sampleRate, s)
                       : tremoloFrames<Sample, squareShape, false>(samples, frames, position, sampleRate, s);
    }
}
}  // namespace

void tremoloProcess16(int16_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const TremoloSettings& settings)
{
    tremoloDispatch(samples, frames, position, sampleRate, settings);
}

void tremoloProcess32(int32_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const TremoloSettings& settings)
{
    tremoloDispatch(samples, frames, position, sampleRate, settings);
}
