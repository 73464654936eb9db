/*
 * Turns a frame position into left and right gains and multiplies interleaved stereo samples by
 * them in place. tremoloShapeFor works out the constants of a key, and tremoloProcess takes them
 * for a buffer, tries the fast routine first and otherwise runs one of six exact loops, chosen by
 * LFO function and pan mode. No LFO state is kept between buffers: the angle is B times the
 * position, plus the phase, so a caller has to pass the right position with each buffer.
 * tremoloExactGains applies the exact loop's formula to a single frame.
 */
#include "tremolo_sound.h"

#include "kernelpath.h"
#include "positions.h"
#include "stereoframes.h"
#include "tremolo_fast.h"
#include "tremolo_params.h"

namespace {
// The depth A and the LFO's angle per frame B. Stored values outside the
// design ranges come only from blocks; held, they keep 1 + A above zero and
// every gain within [0, 1].
double depthOf(const TremoloSettings& settings) { return heldTo(settings.modDepth, modDepthParam) * 0.001; }
double anglePerFrame(const TremoloSettings& settings, uint32_t sampleRate)
{
    // The stored speed is in hundredths of a hertz: 1000 is 10 Hz, which at 48000 frames a second
    // gives about 0.00131 radians a frame. The rate is a divisor, so it must be above 0.
    return 2 * suitePi * (heldTo(settings.modSpeed, modSpeedParam) * 0.01) / sampleRate;
}

// Shape and pan mode are template arguments, so they are settled once per buffer and not tested
// anew for each frame at run time.
template <class Sample, SuiteDouble2 (*shape)(SuiteDouble2, const LfoPhase&), bool autopan>
void tremoloFrames(Sample* samples, uint32_t frames, uint32_t position, const TremoloShape& constants)
{
    const double A = constants.A, B = constants.B;
    const double norm = constants.norm;
    const LfoPhase phase{constants.phase, constants.cosOfPhase, constants.sinOfPhase};

    // Gains are computed a block at a time, two frames at once, apart from
    // the samples: the loop of shape calls then runs without the conversions
    // in between.
    constexpr uint32_t blockFrames = 256;
    double leftGains[blockFrames];
    double rightGains[blockFrames];
    for (uint32_t first = 0; first < frames; first += blockFrames) {
        const uint32_t count = frames - first < blockFrames ? frames - first : blockFrames;
        // With an odd count the last pair's second gain is computed but not stored: a count of 5
        // visits 0, 2 and 4, and drops the gain for 5.
        for (uint32_t i = 0; i < count; i += 2) {
            const uint32_t n0 = position + first + i;  // wraps modulo 2^32
            // The second position wraps by itself, so the pair at 4294967295 is 4294967295 and 0.
            // A double holds either exactly.
            const SuiteDouble2 n = {static_cast<double>(n0), static_cast<double>(static_cast<uint32_t>(n0 + 1))};
            const SuiteDouble2 aw = A * shape(B * n, phase);
            // Dividing by 1 + A puts the loudest gain at 1: a depth of 500 makes A 0.5, and the
            // gain runs from 0.5 / 1.5, about 0.333, up to 1.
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
        // Plain tremolo leaves rightGains unfilled, so the right channel must read the left gains.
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
bool tremoloFastFrames(const TremoloShape& shape, KernelPath path, Sample* samples, uint32_t frames,
                       uint32_t position)
{
    if (path == KernelPath::exact || frames == 0)
        return false;
    // The highest position the buffer reaches. Ten frames from 4294967290 cross the wrap, so it is
    // 4294967295 and not the final frame's 3. The subtraction relies on frames being above 0,
    // tested above.
    const uint32_t last = framesBeforeWrap(position, frames) < frames ? 0xffffffffu : position + frames - 1;
    // Decided for the whole buffer before any sample changes, because after a false return the
    // exact loop processes all of it from the start.
    if (!tremoloFastPathTakes(shape, last))
        return false;
    inPiecesWithoutWrap(frames, position, [&](uint32_t first, uint32_t count, uint32_t from) {
        tremoloFastRoutine(path, samples + 2 * size_t{first}, count, from, shape);
    });
    return true;
}
}  // namespace

// The body is defined here and not in the header, so a further sample type needs its own
// instantiation below.
template <class Sample>
void tremoloProcess(const TremoloShape& s, KernelPath path, Sample* samples, uint32_t frames, uint32_t position)
{
    if (tremoloFastFrames(s, path, samples, frames, position))
        return;
    switch (s.function) {
    case modSine:
        return s.autopan ? tremoloFrames<Sample, sineShape, true>(samples, frames, position, s)
                         : tremoloFrames<Sample, sineShape, false>(samples, frames, position, s);
    case modTriangle:
        return s.autopan ? tremoloFrames<Sample, triangleShape, true>(samples, frames, position, s)
                         : tremoloFrames<Sample, triangleShape, false>(samples, frames, position, s);
    default:
        return s.autopan ? tremoloFrames<Sample, squareShape, true>(samples, frames, position, s)
                         : tremoloFrames<Sample, squareShape, false>(samples, frames, position, s);
    }
}
// For the two sample widths.
template void tremoloProcess(const TremoloShape&, KernelPath, int16_t*, uint32_t, uint32_t);
template void tremoloProcess(const TremoloShape&, KernelPath, int32_t*, uint32_t, uint32_t);

// As tremoloFrames computes those it shares.
TremoloShape tremoloShapeFor(const TremoloKey& key)
{
    const double A = depthOf(key.settings), B = anglePerFrame(key.settings, key.sampleRate);
    // The angle from one group of frames to the next, four frames on avx2 and two otherwise. This
    // ties the constants to the path in the key.
    const double step = (key.path == KernelPath::avx2 ? 4 : 2) * B;
    const LfoPhase phase = key.phase == 0 ? LfoPhase{} : lfoPhaseOf(key.phase);
    return {.A = A,
            .B = B,
            .norm = 1 + A,
            .inverseNorm = 1 / (1 + A),
            .troughGain = (1 - A) / (1 + A),
            .cosOfStep = suiteCos(step),
            .sinOfStep = suiteSin(step),
            .function = key.settings.modFunction,
            .autopan = key.settings.modMode == modAutopan,
            .phase = phase.angle,
            .cosOfPhase = phase.cosOf,
            .sinOfPhase = phase.sinOf};
}

// The position is taken as given, with no wrap to 32 bits here.
void tremoloExactGains(const TremoloShape& s, double n, double& left, double& right)
{
    const double x = s.B * n;
    const LfoPhase phase{s.phase, s.cosOfPhase, s.sinOfPhase};
    const double shaped = s.function == modSine       ? sineShape(x, phase)
                          : s.function == modTriangle ? triangleShape(x, phase)
                                                      : squareShape(x, phase);
    const double aw = s.A * shaped;
    left = (1 + aw) / s.norm;
    right = s.autopan ? (1 - aw) / s.norm : left;
}

double tremoloAnglePerFrame(const TremoloSettings& settings, uint32_t sampleRate)
{
    return anglePerFrame(settings, sampleRate);
}
