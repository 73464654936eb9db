#include "tremolo_sound.h"

#include "kernelpath.h"
#include "stereoframes.h"
#include "tremolo_fast.h"
#include "tremolo_instance.h"
#include "tremolo_params.h"

namespace {
// The depth A and the LFO's angle per frame B. Stored values outside the
// design ranges come only from blocks; held, they keep 1 + A above zero and
// every gain within [0, 1].
double depthOf(const TremoloSettings& settings) { return heldTo(settings.modDepth, modDepthParam) * 0.001; }
double anglePerFrame(const TremoloSettings& settings, uint32_t sampleRate)
{
    return 2 * suitePi * (heldTo(settings.modSpeed, modSpeedParam) * 0.01) / sampleRate;
}

// The constants of the setting for a fast path (as tremoloFrames computes
// those it shares), made again only when the setting, the rate or the path
// changes.
const TremoloShape& tremoloShapeFor(TremoloInstance& instance, const TremoloSettings& settings, uint32_t sampleRate,
                                    KernelPath path)
{
    if (instance.shapeKnown && instance.settings == settings && instance.sampleRate == sampleRate &&
        instance.path == path)
        return instance.shape;
    const double A = depthOf(settings), B = anglePerFrame(settings, sampleRate);
    const double step = (path == KernelPath::avx2 ? 4 : 2) * B;
    instance.shape = {.A = A,
                      .B = B,
                      .norm = 1 + A,
                      .inverseNorm = 1 / (1 + A),
                      .troughGain = (1 - A) / (1 + A),
                      .cosOfStep = suiteCos(step),
                      .sinOfStep = suiteSin(step),
                      .function = settings.modFunction,
                      .autopan = settings.modMode == modAutopan};
    instance.settings = settings;
    instance.sampleRate = sampleRate;
    instance.path = path;
    instance.shapeKnown = true;
    return instance.shape;
}

template <class Sample, SuiteDouble2 (*shape)(SuiteDouble2), bool autopan>
void tremoloFrames(Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                   const TremoloSettings& settings)
{
    const double A = depthOf(settings), B = anglePerFrame(settings, sampleRate);
    const double norm = 1 + A;

    // Gains are computed a block at a time, two frames at once, apart from
    // the samples: the loop of shape calls then runs without the conversions
    // in between.
    constexpr uint32_t blockFrames = 256;
    double leftGains[blockFrames];
    double rightGains[blockFrames];
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        for (uint32_t i = 0; i < count; i += 2) {
            const uint32_t n0 = position + first + i;  // wraps modulo 2^32
            const SuiteDouble2 n = {static_cast<double>(n0), static_cast<double>(static_cast<uint32_t>(n0 + 1))};
            const SuiteDouble2 aw = A * shape(B * n);
            const SuiteDouble2 left = (1 + aw) / norm;
            leftGains[i] = left[0];
            if (i + 1 < count)
                leftGains[i + 1] = left[1];
            if (autopan) {
                const SuiteDouble2 right = (1 - aw) / norm;
                rightGains[i] = right[0];
                if (i + 1 < count)
                    rightGains[i + 1] = right[1];
            }
        }
        const double* gR = autopan ? rightGains : leftGains;
        Sample* block = samples + 2 * size_t(first);
        for (uint32_t i = 0; i < count; ++i) {
            Sample* const frame = block + 2 * i;
            storeTruncated(frame, frameValues(frame) * SuiteDouble2{leftGains[i], gR[i]});
        }
    }
}

// The fast paths' share of a buffer: pieces that do not wrap past 2^32
// and whose angles they take. False when the exact routine is to run.
template <class Sample>
bool tremoloFastFrames(TremoloInstance& instance, Sample* samples, uint32_t frames, uint32_t position,
                       uint32_t sampleRate, const TremoloSettings& settings)
{
    const KernelPath path = kernelPath();
    if (path == KernelPath::exact || frames == 0)
        return false;
    const TremoloShape& shape = tremoloShapeFor(instance, settings, sampleRate, path);
    const uint64_t untilWrap = (uint64_t{1} << 32) - position;
    const uint32_t before = untilWrap < frames ? static_cast<uint32_t>(untilWrap) : frames;
    const uint32_t last = before < frames ? 0xffffffffu : position + frames - 1;
    if (!tremoloFastPathTakes(shape, last))
        return false;
    const auto fast = [&](Sample* piece, uint32_t count, uint32_t from) {
        if (isAvx2Path(path))
            tremoloFastAvx2(piece, count, from, shape);
        else
            tremoloFastSse2(piece, count, from, shape);
    };
    fast(samples, before, position);
    if (before < frames)
        fast(samples + 2 * size_t{before}, frames - before, 0);
    return true;
}

template <class Sample>
void tremoloDispatch(TremoloInstance& instance, Sample* samples, uint32_t frames, uint32_t position,
                     uint32_t sampleRate, const TremoloSettings& s)
{
    if (sampleRate == 0)
        return;  // no timeline to key the LFO to
    if (tremoloFastFrames(instance, samples, frames, position, sampleRate, s))
        return;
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

void tremoloProcess16(TremoloInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const TremoloSettings& settings)
{
    tremoloDispatch(instance, samples, frames, position, sampleRate, settings);
}

void tremoloProcess32(TremoloInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const TremoloSettings& settings)
{
    tremoloDispatch(instance, samples, frames, position, sampleRate, settings);
}

void tremoloExactGains(const TremoloShape& s, double n, double& left, double& right)
{
    const double x = s.B * n;
    const double shaped = s.function == modSine       ? sineShape(x)
                          : s.function == modTriangle ? triangleShape(x)
                                                      : squareShape(x);
    const double aw = s.A * shaped;
    left = (1 + aw) / s.norm;
    right = s.autopan ? (1 - aw) / s.norm : left;
}
