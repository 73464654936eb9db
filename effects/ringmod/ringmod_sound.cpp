/*
 * Multiplies interleaved stereo frames by a gain computed from the host frame position.
 * ringmodShapeFor turns a key into angles per frame, depth and phase offsets; ringmodProcess takes
 * that shape, splits the buffer where the position would wrap, and sends each piece to a fast
 * routine or to modulate. Where settings may move within a stream, ringmodKeepPhase runs before
 * both, and its offsets reach the shape through the key. It and ringmodShapeFor share anglesOf, so
 * the offsets fit the angles they are added to.
 */
#include "ringmod_sound.h"

#include <cstddef>

#include "kernelpath.h"
#include "positions.h"
#include "ringmod_fast.h"
#include "ringmod_gain.h"
#include "ringmod_params.h"
#include "samples.h"
#include "stereoframes.h"
#include "suitemath.h"

namespace {
// Gains are computed a block at a time, two frames at once, apart from the
// samples: the loop of sine calls then runs without the conversions in
// between. Without a sweep (K is 0) the carrier's phase is wC n exactly, so
// the LFO's sine is left out.
SuiteDouble2 lfoSine(SuiteDouble2 x, const LfoPhase& p)
{
    return p.angle == 0 ? suiteSin(x) : suiteSin(x) * p.cosOf + suiteCos(x) * p.sinOf;
}

template <bool swept, class Sample>
void modulate(Sample* samples, uint32_t frames, uint32_t position, const RingmodShape& shape)
{
    const double wC = shape.wC, wL = shape.wL, K = shape.K, d = shape.d, carrierPhase = shape.carrierPhase;
    const LfoPhase& lfo = shape.lfo;
    constexpr uint32_t blockFrames = 256;
    double gains[blockFrames];
    const SuiteDouble2 depth = {d, d}, offset = {d - 1, d - 1};
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        for (uint32_t i = 0; i < count; i += 2) {
            const uint32_t n0 = position + first + i;  // wraps modulo 2^32
            const SuiteDouble2 n = {static_cast<double>(n0), static_cast<double>(static_cast<uint32_t>(n0 + 1))};
            const SuiteDouble2 c = wC * n + carrierPhase;
            const SuiteDouble2 phi = swept ? c - K * lfoSine(wL * n, lfo) : c;
            // This is (1 - d) + d sin(phi): a depth of 0.25 moves the gain between 0.5 and 1.
            const SuiteDouble2 g = depth * suiteSin(phi) - offset;
            gains[i] = g[0];
            // With an odd count the second lane belongs to no frame; blockFrames is even, so only
            // the last block can end that way.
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

struct Angles {
    double wC, wL, K;
};

Angles anglesOf(const RingmodSettings& settings, uint32_t sampleRate)
{
    // Stored values outside the design ranges come only from blocks; the
    // sound holds them (an LFO speed of 0 would make K infinite).
    const double F = heldTo(settings.ringFreq, ringFreqParam);
    const double fL = heldTo(settings.lfoSpeed, lfoSpeedParam) * 0.01;
    const double dL = heldTo(settings.lfoDepth, lfoDepthParam) * 0.001;
    const double R = sampleRate;
    // K makes the carrier's frequency swing by dL F to either side: with F = 500, dL = 0.1 and fL
    // = 5 it is 0.1 * 500 / 5 = 10, and the carrier moves between 450 and 550 Hz.
    return {.wC = 2 * suitePi * F / R, .wL = 2 * suitePi * fL / R, .K = dL * F / fL};
}
}  // namespace

RingmodShape ringmodShapeFor(const RingmodKey& key)
{
    const Angles w = anglesOf(key.settings, key.sampleRate);
    const double d = heldTo(key.settings.ringDepth, ringDepthParam) * 0.001;
    const LfoPhase lfo = key.lfoPhase == 0 ? LfoPhase{} : lfoPhaseOf(key.lfoPhase);
    const double K = w.K;
    RingmodShape shape{w.wC, w.wL, K, d, 0, 0, key.carrierPhase, lfo};
    if (K != 0 && key.path == KernelPath::sse2)
        ringmodStepSse2(shape);
    if (K != 0 && isAvx2Path(key.path))
        ringmodStepAvx2(shape);
    return shape;
}

template <class Sample>
void ringmodProcess(const RingmodShape& shape, KernelPath path, Sample* samples, uint32_t frames, uint32_t position)
{
    inPiecesWithoutWrap(frames, position, [&](uint32_t first, uint32_t count, uint32_t position) {
        Sample* const piece = samples + 2 * std::size_t{first};
        // Asked for each piece, as the answer depends on its position and length; where it is no,
        // modulate computes the piece on any path.
        if (path != KernelPath::exact && ringmodFastPathPays(shape, position, count, sizeof(Sample)))
            return ringmodFastRoutine(path, piece, count, position, shape);
        if (shape.K != 0)
            modulate<true>(piece, count, position, shape);
        else
            modulate<false>(piece, count, position, shape);
    });
}
// For the two sample widths.
template void ringmodProcess(const RingmodShape&, KernelPath, int16_t*, uint32_t, uint32_t);
template void ringmodProcess(const RingmodShape&, KernelPath, int32_t*, uint32_t, uint32_t);

void ringmodKeepPhase(RingmodPhase& p, const RingmodSettings& settings, uint32_t sampleRate, uint32_t position)
{
    if (sampleRate == 0)
        return;
    const Angles w = anglesOf(settings, sampleRate);
    // The first call has no earlier phase to carry on, so it only records the angles.
    if (p.known && (w.wC != p.wC || w.wL != p.wL || w.K != p.K)) {
        const double n = position;
        // At frame n the new LFO angle plus this offset equals the old angle plus the old offset,
        // up to whole turns.
        const LfoPhase lfo = lfoPhaseOf(p.lfo.angle + (p.wL - w.wL) * n);
        const double before = p.wC * n + p.carrier - p.K * ringmodLfoSine(p.wL * n, p.lfo);
        const double after = w.wC * n - w.K * ringmodLfoSine(w.wL * n, lfo);
        // The new offset makes up the difference at frame n: without a sweep or offset, going from
        // wC 0.1 to 0.2 at n = 10 gives 1 - 2 = -1, and the phase stays at 1.
        p.carrier = lfoPhaseOf(before - after).angle;
        p.lfo = lfo;
    }
    p.wC = w.wC;
    p.wL = w.wL;
    p.K = w.K;
    p.known = true;
}
