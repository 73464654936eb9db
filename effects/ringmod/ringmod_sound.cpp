#include "ringmod_sound.h"

#include <cstddef>

#include "kernelpath.h"
#include "ringmod_fast.h"
#include "ringmod_params.h"
#include "samples.h"
#include "stereoframes.h"
#include "suitemath.h"

namespace {
// Gains are computed a block at a time, two frames at once, apart from the
// samples: the loop of sine calls then runs without the conversions in
// between. Without a sweep (K is 0) the carrier's phase is wC n exactly, so
// the LFO's sine is left out.
template <bool swept, class Sample>
void modulate(Sample* samples, uint32_t frames, uint32_t position, double wC, double wL, double K, double d)
{
    constexpr uint32_t blockFrames = 256;
    double gains[blockFrames];
    const SuiteDouble2 depth = {d, d}, offset = {d - 1, d - 1};
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        for (uint32_t i = 0; i < count; i += 2) {
            const uint32_t n0 = position + first + i;  // wraps modulo 2^32
            const SuiteDouble2 n = {static_cast<double>(n0), static_cast<double>(static_cast<uint32_t>(n0 + 1))};
            const SuiteDouble2 phi = swept ? wC * n - K * suiteSin(wL * n) : wC * n;
            const SuiteDouble2 g = depth * suiteSin(phi) - offset;
            gains[i] = g[0];
            if (i + 1 < count)
                gains[i + 1] = g[1];
        }
        Sample* block = samples + 2 * std::size_t(first);
        for (uint32_t i = 0; i < count; ++i) {
            Sample* const frame = block + 2 * i;
            storeTruncated(frame, frameValues(frame) * gains[i]);
        }
    }
}

// The constants of a setting at a rate, for the path in use.
void prepare(RingmodPrepared& prepared, uint32_t sampleRate, const RingmodSettings& settings, KernelPath path)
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
    prepared = {.settings = settings, .sampleRate = sampleRate, .path = path, .shape = {wC, wL, K, d, 0, 0}};
    if (K != 0 && path == KernelPath::sse2)
        ringmodStepSse2(prepared.shape);
    if (K != 0 && isAvx2Path(path))
        ringmodStepAvx2(prepared.shape);
}

template <class Sample>
void ringmodFrames(RingmodPrepared& prepared, Sample* samples, uint32_t frames, uint32_t position,
                   uint32_t sampleRate, const RingmodSettings& settings)
{
    const KernelPath path = kernelPath();
    if (prepared.sampleRate != sampleRate || prepared.path != path || !(prepared.settings == settings))
        prepare(prepared, sampleRate, settings, path);
    const RingmodShape& shape = prepared.shape;
    // Frames [position, position + count) that do not wrap past 2^32.
    const auto piece = [&](Sample* frames, uint32_t count, uint32_t position) {
        if (path != KernelPath::exact && ringmodFastPathPays(shape, position, count, sizeof(Sample)))
            return isAvx2Path(path) ? ringmodFastAvx2(frames, count, position, shape)
                                            : ringmodFastSse2(frames, count, position, shape);
        if (shape.K != 0)
            modulate<true>(frames, count, position, shape.wC, shape.wL, shape.K, shape.d);
        else
            modulate<false>(frames, count, position, shape.wC, shape.wL, shape.K, shape.d);
    };
    const uint64_t untilWrap = (uint64_t{1} << 32) - position;
    const uint32_t before = untilWrap < frames ? static_cast<uint32_t>(untilWrap) : frames;
    piece(samples, before, position);
    if (before < frames)
        piece(samples + 2 * std::size_t{before}, frames - before, 0);
}
}  // namespace

void ringmodProcess16(RingmodPrepared& prepared, int16_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const RingmodSettings& settings)
{
    if (sampleRate != 0)
        ringmodFrames(prepared, samples, frames, position, sampleRate, settings);
}

void ringmodProcess32(RingmodPrepared& prepared, int32_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const RingmodSettings& settings)
{
    if (sampleRate != 0)
        ringmodFrames(prepared, samples, frames, position, sampleRate, settings);
}
