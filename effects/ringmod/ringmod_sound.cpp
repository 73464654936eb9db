#include "ringmod_sound.h"

#include <cstddef>

#include "kernelpath.h"
#include "positions.h"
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

template <class Sample>
void ringmodFrames(const RingmodShape& shape, KernelPath path, Sample* samples, uint32_t frames, uint32_t position)
{
    inPiecesWithoutWrap(frames, position, [&](uint32_t first, uint32_t count, uint32_t position) {
        Sample* const piece = samples + 2 * std::size_t{first};
        if (path != KernelPath::exact && ringmodFastPathPays(shape, position, count, sizeof(Sample)))
            return isAvx2Path(path) ? ringmodFastAvx2(piece, count, position, shape)
                                    : ringmodFastSse2(piece, count, position, shape);
        if (shape.K != 0)
            modulate<true>(piece, count, position, shape.wC, shape.wL, shape.K, shape.d);
        else
            modulate<false>(piece, count, position, shape.wC, shape.wL, shape.K, shape.d);
    });
}
}  // namespace

RingmodShape ringmodShapeFor(const RingmodKey& key)
{
    // Stored values outside the design ranges come only from blocks; the
    // sound holds them (an LFO speed of 0 would make K infinite).
    const RingmodSettings& settings = key.settings;
    const double F = heldTo(settings.ringFreq, ringFreqParam);
    const double fL = heldTo(settings.lfoSpeed, lfoSpeedParam) * 0.01;
    const double dL = heldTo(settings.lfoDepth, lfoDepthParam) * 0.001;
    const double d = heldTo(settings.ringDepth, ringDepthParam) * 0.001;
    const double R = key.sampleRate;
    const double wC = 2 * suitePi * F / R;
    const double wL = 2 * suitePi * fL / R;
    const double K = dL * F / fL;
    RingmodShape shape{wC, wL, K, d, 0, 0};
    if (K != 0 && key.path == KernelPath::sse2)
        ringmodStepSse2(shape);
    if (K != 0 && isAvx2Path(key.path))
        ringmodStepAvx2(shape);
    return shape;
}

void ringmodProcess16(const RingmodShape& shape, KernelPath path, int16_t* samples, uint32_t frames,
                      uint32_t position)
{
    ringmodFrames(shape, path, samples, frames, position);
}

void ringmodProcess32(const RingmodShape& shape, KernelPath path, int32_t* samples, uint32_t frames,
                      uint32_t position)
{
    ringmodFrames(shape, path, samples, frames, position);
}
