#include "delay_sound.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "positions.h"
#include "samples.h"
#include "suitemath.h"

#if !defined(__SSE2__)
#error "the delay routine needs SSE2 (-msse2)"
#endif

namespace {
// Second-order Butterworth lowpass at 1000 Hz for 44100 frames per second.
constexpr double protoB0 = 0.004603998;
constexpr double protoB1 = 0.009207997;
constexpr double protoB2 = 0.004603998;
constexpr double protoA1 = -1.799096409;
constexpr double protoA2 = 0.817512403;

constexpr double lineLimit = 1073741824.0;  // what enters a line stays within +-2^30
constexpr double rampEnd = 3.0;             // a ramp exponent at or above it ends the ramp
constexpr uint32_t scanBlockFrames = 1024;
constexpr uint32_t scanBlocks = 8;
constexpr uint32_t scanFrames = scanBlockFrames * scanBlocks;

// Both channels travel together: left in the low lane, right in the high
// lane. + - * act per lane and round exactly as the scalar arithmetic would.
using Pair = __m128d;

inline Pair both(double v) { return _mm_set1_pd(v); }
inline double left(Pair v) { return _mm_cvtsd_f64(v); }
inline double right(Pair v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// The filter history of both channels as the two latest inputs and outputs.
struct FilterTaps {
    Pair x1, x2, y1, y2;
};

FilterTaps tapsAt(const EqHistory& history, uint32_t n)
{
    const uint32_t h = n & 1, g = h ^ 1;
    return {_mm_set_pd(history.in[1][h], history.in[0][h]), _mm_set_pd(history.in[1][g], history.in[0][g]),
            _mm_set_pd(history.out[1][h], history.out[0][h]), _mm_set_pd(history.out[1][g], history.out[0][g])};
}

// Where the next frame, at position n, finds them.
void storeTaps(EqHistory& history, uint32_t n, const FilterTaps& t)
{
    const uint32_t h = n & 1, g = h ^ 1;
    _mm_storel_pd(&history.in[0][h], t.x1);
    _mm_storeh_pd(&history.in[1][h], t.x1);
    _mm_storel_pd(&history.in[0][g], t.x2);
    _mm_storeh_pd(&history.in[1][g], t.x2);
    _mm_storel_pd(&history.out[0][h], t.y1);
    _mm_storeh_pd(&history.out[1][h], t.y1);
    _mm_storel_pd(&history.out[0][g], t.y2);
    _mm_storeh_pd(&history.out[1][g], t.y2);
}

struct PairCoefficients {
    Pair b0, b1, b2, a1, a2;
};

inline Pair filtered(FilterTaps& t, const PairCoefficients& c, Pair v)
{
    const Pair y = c.b0 * v + c.b1 * t.x1 + c.b2 * t.x2 - c.a1 * t.y1 - c.a2 * t.y2;
    t.x2 = t.x1;
    t.x1 = v;
    t.y2 = t.y1;
    t.y1 = y;
    return y;
}

// Beyond +-2^30 a value becomes +-2^30. The order of the operands keeps a NaN
// as it is, as the comparisons v > 2^30 and v < -2^30 would.
inline Pair limited(Pair v) { return _mm_min_pd(both(lineLimit), _mm_max_pd(both(-lineLimit), v)); }

inline double gateGain(int32_t attacking, double count, double attackRate, double releaseRate)
{
    if (attacking != 0) {
        const double e = count * attackRate;
        return e < rampEnd ? 1 - suiteExp10(-e) : 1.0;
    }
    const double e = count * releaseRate;
    return e < rampEnd ? suiteExp10(-e) : 0.0;
}

inline Pair loadFrame(const int16_t* frame)
{
    int32_t both16;
    std::memcpy(&both16, frame, sizeof both16);
    const __m128i packed = _mm_cvtsi32_si128(both16);
    return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
}

inline Pair loadFrame(const int32_t* frame)
{
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
}

// As truncateToSample: truncation toward zero, saturated, NaN as 0; and
// 16-bit output never writes -32768.
inline Pair heldFinite(Pair v, double lowest, double highest)
{
    const Pair finite = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_min_pd(_mm_max_pd(finite, both(lowest)), both(highest));
}

inline void storeFrame(int16_t* frame, Pair v)
{
    const __m128i whole = _mm_cvttpd_epi32(heldFinite(v, -32767.0, 32767.0));
    const int32_t both16 = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(frame, &both16, sizeof both16);
}

inline void storeFrame(int32_t* frame, Pair v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_cvttpd_epi32(heldFinite(v, -2147483648.0, 2147483647.0)));
}

// The prototype's cutoff moved from `protoFreq` to `eqFreq`.
FilterCoefficients transformedPrototype(int protoFreq, int eqFreq, bool lowpass, uint32_t sampleRate)
{
    const double R = sampleRate;
    const double theta = 2.0 * protoFreq * suitePi / R;
    const double omega = 2.0 * eqFreq * suitePi / R;
    const double alpha = lowpass ? suiteSin((theta - omega) * 0.5) / suiteSin((omega + theta) * 0.5)
                                 : -suiteCos((omega + theta) * 0.5) / suiteCos((theta - omega) * 0.5);
    const double Dn = (alpha * protoA2 - protoA1) * alpha + 1;
    FilterCoefficients c;
    c.b0 = ((alpha * protoB2 - protoB1) * alpha + protoB0) / Dn;
    c.b1 = ((alpha * protoB1 - 2 * protoB0 - 2 * protoB2) * alpha + protoB1) / Dn;
    c.b2 = ((alpha * protoB0 - protoB1) * alpha + protoB2) / Dn;
    c.a1 = ((alpha * protoA1 - 2 - 2 * protoA2) * alpha + protoA1) / Dn;
    c.a2 = ((alpha - protoA1) * alpha + protoA2) / Dn;
    if (!lowpass) {
        c.b1 = -c.b1;
        c.a1 = -c.a1;
    }
    return c;
}

// Both poles strictly inside the unit circle; false for non-finite coefficients.
bool stable(const FilterCoefficients& c) { return std::fabs(c.a2) < 1 && std::fabs(c.a1) < 1 + c.a2; }

bool finite(const EqHistory& h)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
            if (!std::isfinite(h.in[c][k]) || !std::isfinite(h.out[c][k]))
                return false;
    return true;
}

// A history that overflowed (a filter that was unstable, or a rate too low
// for any stable design) would keep the filter's output NaN, and the lines it
// fed with it, for good. Both start again from silence.
void recoverIfNotFinite(EqHistory& history, DelayLinePair& lines)
{
    if (finite(history))
        return;
    history = EqHistory{};
    for (double* line : lines.line)  // all of them: what else wrote there is unknown
        std::memset(line, 0, size_t{lines.length} * sizeof(double));
    lines.written = 0;
}

using Constants = DelayConstants;

}  // namespace

DelayConstants delayConstantsFor(const DelayKey& key)
{
    const DelaySettings& s = key.settings;
    const uint32_t sampleRate = key.sampleRate;
    const double R = sampleRate;
    const double attack = s.gateAttack < 1 ? 1 : s.gateAttack;
    const double release = s.gateRelease < 1 ? 1 : s.gateRelease;
    Constants k;
    k.delayLength = delayLengthFor(s.delayTime, sampleRate, key.lineLength);
    k.feedbackGain = s.feedback * 0.001;
    k.dryGain = suiteExp10((s.dryLevel - 100) * 0.05);
    k.wetGain = suiteExp10((s.wetLevel - 100) * 0.05);
    k.trigger = suiteExp10((s.gateThreshold * 0.1 - 100) * 0.05) * key.fullScale;
    k.attackRate = (2 / R) / (attack * 0.001);
    k.attackInverse = R * attack * 0.0005;
    k.releaseRate = (2 / R) / (release * 0.001);
    k.releaseInverse = release * R * 0.0005;
    k.filter = delayFilterDesign(s.eqFreq, s.eqType, sampleRate);
    const double fadeFrames = R * readFadeSeconds;
    k.readFadeFrames = fadeFrames >= 1 ? static_cast<uint32_t>(fadeFrames) : 1;
    return k;
}

namespace {

// The largest magnitude among `frames` stereo frames (0 for none), the
// samples taken in any order: 16-bit ones as the largest and the smallest
// sample, eight at a time.
double blockPeak(const int16_t* samples, uint32_t frames)
{
    const uint32_t count = 2 * frames;
    __m128i highest = _mm_setzero_si128(), lowest = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        highest = _mm_max_epi16(highest, v);
        lowest = _mm_min_epi16(lowest, v);
    }
    alignas(16) int16_t highs[8], lows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), highest);
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), lowest);
    int32_t peak = 0;
    for (int k = 0; k < 8; ++k) {
        peak = highs[k] > peak ? highs[k] : peak;
        peak = -lows[k] > peak ? -lows[k] : peak;
    }
    for (; i < count; ++i) {
        const int32_t magnitude = samples[i] < 0 ? -samples[i] : samples[i];
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

// 32-bit samples as magnitudes in doubles, four at a time in two maxima.
double blockPeak(const int32_t* samples, uint32_t frames)
{
    const uint32_t count = 2 * frames;
    const Pair sign = both(-0.0);
    Pair low = both(0.0), high = both(0.0);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        low = _mm_max_pd(low, _mm_andnot_pd(sign, _mm_cvtepi32_pd(v)));
        high = _mm_max_pd(high, _mm_andnot_pd(sign, _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v))));
    }
    const Pair both4 = _mm_max_pd(low, high);
    double peak = left(both4) > right(both4) ? left(both4) : right(both4);
    for (; i < count; ++i) {
        const double magnitude = std::fabs(static_cast<double>(samples[i]));
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

// The weight of what a fade arrives at after `done` of its `frames`: it
// leaves and arrives without a bend, and is exactly 1 at the end.
inline double smoothstep(uint32_t done, uint32_t frames)
{
    const double t = static_cast<double>(done) / frames;
    return t * t * (3 - 2 * t);
}

inline Pair lineFrame(const double* lineL, const double* lineR, uint32_t i)
{
    return _mm_loadh_pd(_mm_load_sd(lineL + i), lineR + i);
}

// What follows the gate in a frame: the line, the feedback filter and the
// output, one of the four signal paths. The line index and the filter taps
// carry from frame to frame.
//
// Where settings move within a stream (`continuous`) the gains glide, and the
// line is indexed by its allocated length and read `delayLength` frames back:
// the same frames as the index modulo the delay length gives while the time
// is held, but a changed time still finds the old read point, and the read
// crossfades from it to the new one. During the fade the crossfaded read is
// what is heard and what feeds back, as any delay output does. A read point
// that glided instead would play the line faster or slower while it moves,
// pitching every echo (and reversing it when the time grows faster than the
// stream plays); a crossfade keeps the pitch and combs for a few ms.
template <class Sample, bool delayed, bool filter, bool continuous>
struct SignalPath {
    Pair fb, gD, gW;
    PairCoefficients c;
    double* lineL;
    double* lineR;
    uint32_t Ld, d;
    FilterTaps taps;
    const Constants* constants;
    uint32_t glideLeft = 0;  // frames until the gains reach the setting's
    Pair stepD{}, stepW{};
    uint32_t allocated = 0, r = 0, rFrom = 0;  // d writes; r reads fade.length back, rFrom fade.fromLength
    ReadFade fade{};
    uint32_t pathDone = 0, pathFrames = 0;  // fading from the other path while pathDone < pathFrames
    FilterTaps leftTaps{};                  // the path left's filter

    SignalPath(const Constants& k, const DelayLinePair& lines, const EqHistory& history, uint32_t n,
               const DelayMotion* motion)
        : fb(both(k.feedbackGain)), gD(both(k.dryGain)), gW(both(k.wetGain)),
          c{both(k.filter.b0), both(k.filter.b1), both(k.filter.b2), both(k.filter.a1), both(k.filter.a2)},
          lineL(lines.line[0]), lineR(lines.line[1]), Ld(k.delayLength), d(delayed ? n % k.delayLength : 0),
          taps(tapsAt(history, n)), constants(&k)
    {
        if constexpr (continuous) {
            const GainGlide& glide = motion->gains;
            if (glide.framesLeft != 0) {
                glideLeft = glide.framesLeft;
                gD = both(glide.dry);
                gW = both(glide.wet);
                stepD = both(glide.dryStep);
                stepW = both(glide.wetStep);
            }
            pathDone = motion->path.done;
            pathFrames = motion->path.frames;
            if (pathFading())
                leftTaps = tapsAt(motion->path.history, n);
            if (delayed || pathFading()) {  // the line of the delayed path, taken or left
                allocated = lines.length;
                d = n % allocated;
                fade = motion->read;
                r = back(fade.length);
                rFrom = back(fade.fromLength);
                if (delayed && !fading())
                    followSetting();
            }
        }
    }

    bool pathFading() const { return pathDone < pathFrames; }

    // `out` of the path taken faded in over what the path left gives: the
    // gate and the filter alone, or the delay read where it stood, which
    // goes on filling the line until the fade ends.
    Pair pathFaded(Pair x, Pair u, Pair out)
    {
        Pair leaving;
        if constexpr (delayed) {
            leaving = filter ? gW * filtered(leftTaps, c, u) : gW * u;
        } else {
            leaving = gD * x + gW * readAndFill(leftTaps, u);
        }
        const double s = smoothstep(++pathDone, pathFrames);
        return both(1 - s) * leaving + both(s) * out;
    }

    // A frame of the line indexed by its allocated length: the read,
    // crossfaded while the read point moves, and the line written with the
    // filter on `t`; the read point stays where the fade leaves it.
    Pair readAndFill(FilterTaps& t, Pair u)
    {
        const bool wasFading = fading();
        Pair l = lineFrame(lineL, lineR, r);
        if (wasFading)
            l = crossfaded(lineFrame(lineL, lineR, rFrom), l);
        const Pair entering = filter ? filtered(t, c, u + fb * l) : u + fb * l;
        const Pair written = limited(entering);
        _mm_storel_pd(lineL + d, written);
        _mm_storeh_pd(lineR + d, written);
        if (++d == allocated)
            d = 0;
        if (++r == allocated)
            r = 0;
        if (wasFading && ++rFrom == allocated)
            rFrom = 0;
        return l;
    }

    // The line index `frames` before the one written.
    uint32_t back(uint32_t frames) const { return d >= frames ? d - frames : d + allocated - frames; }

    bool fading() const { return fade.done < fade.frames; }

    // A fade to the setting's read point, from where the read stands; none
    // when it stands there.
    void followSetting()
    {
        if (fade.length == Ld)
            return;
        fade = {.length = Ld, .fromLength = fade.length, .done = 0, .frames = constants->readFadeFrames};
        rFrom = r;
        r = back(Ld);
    }

    Pair crossfaded(Pair from, Pair to)
    {
        const double s = smoothstep(++fade.done, fade.frames);
        return both(1 - s) * from + both(s) * to;
    }

    // Once there, the gains are the setting's exactly.
    void glideOn()
    {
        if (--glideLeft == 0) {
            gD = both(constants->dryGain);
            gW = both(constants->wetGain);
        } else {
            gD = gD + stepD;
            gW = gW + stepW;
        }
    }

    // `x` the frame as read, `u` what the gate lets through of it.
    void run(Sample* frame, Pair x, Pair u)
    {
        Pair out;
        if constexpr (delayed && continuous) {
            const bool wasFading = fading();
            out = gD * x + gW * readAndFill(taps, u);
            if (wasFading && !fading())
                followSetting();  // a change that came during the fade
        } else if constexpr (delayed) {
            const Pair l = lineFrame(lineL, lineR, d);
            const Pair entering = filter ? filtered(taps, c, u + fb * l) : u + fb * l;
            const Pair written = limited(entering);
            _mm_storel_pd(lineL + d, written);
            _mm_storeh_pd(lineR + d, written);
            out = gD * x + gW * l;
            if (++d == Ld)
                d = 0;
        } else if constexpr (filter) {
            out = gW * filtered(taps, c, u);
        } else {
            out = gW * u;
        }
        if constexpr (continuous)
            if (pathFading())
                out = pathFaded(x, u, out);
        storeFrame(frame, out);
        if constexpr (continuous)
            if (glideLeft != 0)
                glideOn();
    }

    // Where the next call's first frame, at position `next`, finds the
    // gains, the read and the path left.
    void storeMotion(DelayMotion* motion, uint32_t next) const
    {
        if constexpr (continuous) {
            if (motion->gains.framesLeft != 0) {
                motion->gains.framesLeft = glideLeft;
                motion->gains.dry = left(gD);
                motion->gains.wet = left(gW);
            }
            if (delayed || motion->path.done < motion->path.frames)
                motion->read = fade;
            if (motion->path.done < motion->path.frames) {
                motion->path.done = pathDone;
                storeTaps(motion->path.history, next, leftTaps);
            }
        }
    }
};

// The gate's levels and rates for a call.
struct GateRule {
    double trigger, attackRate, attackInverse, releaseRate, releaseInverse;
};

// True when no frame of the rest of a block with peak `p` can change the
// gate's phase and the gain has reached the end of its ramp: exactly 1 while
// open, 0 while closed. The count only grows, so the gain stays there.
inline bool holdsToBlockEnd(const GateState& g, double p, const GateRule& r)
{
    if (g.attacking != 0)
        return (g.releasing != 0 || !(p < r.trigger)) && !(g.count * r.attackRate < rampEnd);
    return g.releasing != 0 && !(p > r.trigger) && !(g.count * r.releaseRate < rampEnd);
}

// Whether a frame of magnitudes aL and aR opens or closes the gate.
inline bool changesPhase(const GateState& g, double p, const GateRule& r, double aL, double aR)
{
    const double T = r.trigger;
    return (p > T && g.attacking == 0 && (aL > T || aR > T)) || (p < T && g.releasing == 0 && aL < T && aR < T);
}

// gateGain of two counts in one phase, lane by lane, with one power of ten
// for both.
inline Pair gateGains(int32_t attacking, Pair counts, const GateRule& r)
{
    const Pair e = counts * both(attacking != 0 ? r.attackRate : r.releaseRate);
    const Pair ramping = _mm_cmplt_pd(e, both(rampEnd));
    const Pair ended = both(attacking != 0 ? 1.0 : 0.0);
    if (_mm_movemask_pd(ramping) == 0)
        return ended;
    const Pair fall = suiteExp10(SuiteDouble2(-e));
    const Pair ramp = attacking != 0 ? both(1.0) - fall : fall;
    return _mm_or_pd(_mm_and_pd(ramping, ramp), _mm_andnot_pd(ramping, ended));
}

// Frames from `from` on, up to `to` within one scan block of peak `p`, while
// the gate may change phase or ramps; returns where it holds to the block's
// end, or `to`. A frame's right gain is the next frame's left gain unless
// the gate changes phase at that frame (the count advances by 1 in between),
// so two frames that keep the phase take three gains, the last two in one
// pair.
template <class Sample, class Path>
uint32_t gateFrames(Sample* samples, uint32_t from, uint32_t to, double p, const GateRule& r, GateState& g,
                    Path& path)
{
    double carriedGain = 0;
    bool carried = false;
    uint32_t j = from;
    for (; j < to && !holdsToBlockEnd(g, p, r); ++j) {
        Sample* const frame = samples + 2 * size_t{j};
        const Pair x = loadFrame(frame);
        const double aL = std::fabs(left(x)), aR = std::fabs(right(x));
        if (j + 1 < to) {
            Sample* const next = frame + 2;
            const Pair x1 = loadFrame(next);
            const double bL = std::fabs(left(x1)), bR = std::fabs(right(x1));
            if (!changesPhase(g, p, r, aL, aR) && !changesPhase(g, p, r, bL, bR)) {
                const double gainL =
                    carried ? carriedGain : gateGain(g.attacking, g.count, r.attackRate, r.releaseRate);
                const double c1 = g.count + 1, c2 = c1 + 1;
                const Pair rightGains = gateGains(g.attacking, _mm_set_pd(c2, c1), r);
                path.run(frame, x, _mm_unpacklo_pd(_mm_set_sd(gainL), rightGains) * x);
                path.run(next, x1, rightGains * x1);
                g.count = c2;
                carriedGain = right(rightGains);
                carried = true;
                ++j;
                continue;
            }
        }
        if (p > r.trigger && g.attacking == 0 && (aL > r.trigger || aR > r.trigger)) {
            g.count = -suiteLog10(1 - suiteExp10(-r.releaseRate * g.count)) * r.attackInverse;
            g.attacking = 1;
            g.releasing = 0;
            carried = false;
        } else if (p < r.trigger && g.releasing == 0 && aL < r.trigger && aR < r.trigger) {
            g.count = -suiteLog10(1 - suiteExp10(-r.attackRate * g.count)) * r.releaseInverse;
            g.attacking = 0;
            g.releasing = 1;
            carried = false;
        }
        const double gainL = carried ? carriedGain : gateGain(g.attacking, g.count, r.attackRate, r.releaseRate);
        g.count += 1;
        const double gainR = gateGain(g.attacking, g.count, r.attackRate, r.releaseRate);
        carriedGain = gainR;
        carried = true;
        path.run(frame, x, _mm_set_pd(gainR, gainL) * x);
    }
    return j;
}

// Frames the gate passes whole, or silences: 0 × x keeps the sign of each
// zero as the gains of a closed gate do. Without a gate, all pass.
template <bool silenced, class Sample, class Path>
void steadyFrames(Sample* samples, uint32_t from, uint32_t to, Path& path)
{
    for (uint32_t j = from; j < to; ++j) {
        Sample* const frame = samples + 2 * size_t{j};
        const Pair x = loadFrame(frame);
        path.run(frame, x, silenced ? both(0.0) * x : x);
    }
}

// Frames whose positions do not wrap past 2^32, so the line index only counts
// up modulo the delay length. `peaks` holds the level of each 1024-frame block
// of the scan that frame `first` belongs to.
template <class Sample, bool continuous, bool delayed, bool filter, bool gated>
void runFrames(Sample* samples, uint32_t count, uint32_t n, uint32_t first, const double* peaks, const Constants& k,
               const DelayLinePair& lines, EqHistory& history, GateState& gate, DelayMotion* motion)
{
    SignalPath<Sample, delayed, filter, continuous> path(k, lines, history, n, motion);
    if constexpr (gated) {
        const GateRule rule{k.trigger, k.attackRate, k.attackInverse, k.releaseRate, k.releaseInverse};
        GateState g = gate;
        for (uint32_t j = 0; j < count;) {
            const uint32_t block = (first + j) / scanBlockFrames;
            const uint32_t blockEnd = (block + 1) * scanBlockFrames - first;
            const uint32_t end = blockEnd < count ? blockEnd : count;
            j = gateFrames(samples, j, end, peaks[block], rule, g, path);
            if (g.attacking != 0)
                steadyFrames<false>(samples, j, end, path);
            else
                steadyFrames<true>(samples, j, end, path);
            g.count = gateCountAfter(g.count, end - j);
            j = end;
        }
        gate = g;
    } else {
        steadyFrames<false>(samples, 0, count, path);
    }
    if constexpr (filter)
        storeTaps(history, n + count, path.taps);
    path.storeMotion(motion, n + count);
}

// The level scan covers at most eight blocks, so longer buffers go in pieces
// of 8192 frames: each frame's block still counts from the buffer start.
template <class Sample, bool continuous, bool delayed, bool filter, bool gated>
void processFrames(Sample* samples, uint32_t frames, uint32_t position, const Constants& k,
                   const DelayLinePair& lines, EqHistory& history, GateState& gate, DelayMotion* motion)
{
    double peaks[scanBlocks];
    for (uint32_t start = 0; start < frames; start += scanFrames) {
        Sample* const piece = samples + 2 * size_t{start};
        const uint32_t length = frames - start < scanFrames ? frames - start : scanFrames;
        if constexpr (gated) {
            for (uint32_t b = 0; b < scanBlocks; ++b) {
                const uint32_t from = b * scanBlockFrames;
                const uint32_t to = length < from + scanBlockFrames ? length : from + scanBlockFrames;
                peaks[b] = to > from ? blockPeak(piece + 2 * size_t{from}, to - from) : 0.0;
            }
        }
        // At the wrap of the host position the line index starts again at 0.
        inPiecesWithoutWrap(length, position + start, [&](uint32_t first, uint32_t count, uint32_t n) {
            runFrames<Sample, continuous, delayed, filter, gated>(piece + 2 * size_t{first}, count, n, first, peaks, k, lines,
                                                      history, gate, motion);
        });
    }
}

template <class Sample>
using FrameRoutine = void (*)(Sample*, uint32_t, uint32_t, const Constants&, const DelayLinePair&, EqHistory&,
                              GateState&, DelayMotion*);

// The signal path, chosen once per call: [delayed][filter][gated], for the
// exact routine and for settings that move within a stream.
template <class Sample, bool continuous>
constexpr FrameRoutine<Sample> routines[2][2][2] = {
    {{processFrames<Sample, continuous, false, false, false>, processFrames<Sample, continuous, false, false, true>},
     {processFrames<Sample, continuous, false, true, false>, processFrames<Sample, continuous, false, true, true>}},
    {{processFrames<Sample, continuous, true, false, false>, processFrames<Sample, continuous, true, false, true>},
     {processFrames<Sample, continuous, true, true, false>, processFrames<Sample, continuous, true, true, true>}},
};

// A change of either gain starts a glide from where the gains stand.
void glideToward(GainGlide& glide, const Constants& k, uint32_t sampleRate)
{
    if (glide.known && glide.dryTarget == k.dryGain && glide.wetTarget == k.wetGain)
        return;
    const double frames = sampleRate * gainGlideSeconds;
    glide.framesLeft = glide.known && frames >= 1 ? static_cast<uint32_t>(frames) : 0;
    glide.dryTarget = k.dryGain;
    glide.wetTarget = k.wetGain;
    if (glide.framesLeft == 0) {
        glide.dry = k.dryGain;
        glide.wet = k.wetGain;
    } else {
        glide.dryStep = (k.dryGain - glide.dry) / glide.framesLeft;
        glide.wetStep = (k.wetGain - glide.wet) / glide.framesLeft;
    }
    glide.known = true;
}

// A change of path starts a fade from the one left, whose filter starts
// from the history as it stands. (One that turns back during a fade starts
// again from there.)
void pathToward(PathFade& path, const Constants& k, const EqHistory& history, bool delayed)
{
    if (path.known && path.delayed != delayed) {
        path.done = 0;
        path.frames = k.readFadeFrames;
        path.history = history;
    }
    path.known = true;
    path.delayed = delayed;
}

// The read point to start a call from: where it stood, unless it stood
// nowhere (no delayed frame yet, or none since the delay time was 0) or
// outside the lines. The delayed path being left reads where it stood, and
// a read it cannot make ends its fade.
void readToward(ReadFade& read, PathFade& path, const Constants& k, const DelayLinePair& lines, bool delayed)
{
    const bool usable = read.length != 0 && read.length <= lines.length && read.fromLength <= lines.length;
    if (delayed) {
        if (!usable)
            read = {.length = k.delayLength};
    } else if (!(path.done < path.frames && usable)) {
        read = ReadFade{};
        path.done = path.frames;
    }
}

// The entries below which a call from `position` on writes, for lines
// indexed by their allocated length.
uint32_t writtenThrough(const DelayLinePair& lines, uint32_t position, uint32_t frames)
{
    const uint64_t end = uint64_t{position % lines.length} + frames;
    if (end > lines.length || uint64_t{position} + frames > uint64_t{UINT32_MAX} + 1)
        return lines.length;
    return end > lines.written ? static_cast<uint32_t>(end) : lines.written;
}

template <class Sample>
void processOnLines(Sample* samples, uint32_t frames, uint32_t position, const DelaySettings& s, const Constants& k,
                    DelayLinePair& lines, EqHistory& history, GateState& gate, DelayMotion* motion)
{
    // A slot without lines (never acquired, or its allocation failed) passes
    // its buffers through unchanged, with or without a delay time.
    if (!delayLinesUsable(lines))
        return;
    const bool delayed = s.delayTime != 0, filter = s.eqType != 0, gated = s.gateThreshold > 0;
    recoverIfNotFinite(history, lines);
    if (motion) {
        glideToward(motion->gains, k, lines.sampleRate);
        pathToward(motion->path, k, history, delayed);
        readToward(motion->read, motion->path, k, lines, delayed);
        if ((delayed || motion->path.done < motion->path.frames) && frames > 0)
            lines.written = writtenThrough(lines, position, frames);
        routines<Sample, true>[delayed][filter][gated](samples, frames, position, k, lines, history, gate, motion);
    } else {
        if (delayed && frames > 0 && lines.written < k.delayLength)
            lines.written = k.delayLength;  // the frames write below that index only
        routines<Sample, false>[delayed][filter][gated](samples, frames, position, k, lines, history, gate, nullptr);
    }
    recoverIfNotFinite(history, lines);
}
}  // namespace

FilterCoefficients delayFilterDesign(int eqFreq, int eqType, uint32_t sampleRate)
{
    const bool lowpass = eqType == 1;
    const int highest = static_cast<int>((sampleRate - 1) / 2);  // the highest whole hertz below half the rate
    // At 2000 frames per second and below the prototype's own cutoff is no
    // longer below half the rate either.
    const int prototype = highest < 1000 ? highest : 1000;
    // From half the rate up to the rate the design is unstable, and above the
    // rate it is stable again but folds the cutoff back into the band: a
    // lowpass would lose its echo and a highpass regain it as the cutoff
    // rises. Every cutoff from half the rate on is held to the highest whole
    // hertz below it whose design is stable.
    if (sampleRate != 0 && 2 * int64_t{eqFreq} >= sampleRate) {
        FilterCoefficients c = transformedPrototype(prototype, highest, lowpass, sampleRate);
        for (int held = highest - 1; !stable(c) && held >= 1; --held)
            c = transformedPrototype(prototype, held, lowpass, sampleRate);
        return c;
    }
    const FilterCoefficients c = transformedPrototype(1000, eqFreq, lowpass, sampleRate);
    if (stable(c))
        return c;
    // Below half the rate only a cutoff at or below 0 Hz, or the prototype's
    // own at low rates, puts a pole outside the unit circle.
    return transformedPrototype(prototype, eqFreq < 1 ? 1 : eqFreq, lowpass, sampleRate);
}

double gateCountAfter(double count, uint32_t frames)
{
    double c = count;
    uint32_t left = frames;
    while (left > 0) {
        if (c >= 1 && c < 0x1p53) {
            // Whole steps are exact until the count reaches the next power of two.
            int exponent;
            std::frexp(c, &exponent);
            const double exactSteps = std::ceil(std::ldexp(1.0, exponent) - c) - 1;
            if (left <= exactSteps)
                return c + left;
            c += exactSteps;
            left -= static_cast<uint32_t>(exactSteps);
        }
        const double next = c + 1;  // one rounded step
        if (next == c || c != c)
            return c;  // infinite, too large to move, or NaN
        c = next;
        --left;
    }
    return c;
}

uint32_t delayLengthFor(int delayTime, uint32_t sampleRate, uint32_t lineLength)
{
    // The time goes through single precision first: 10 ms at 44100 is 440 frames.
    const double frames = static_cast<double>(sampleRate) * static_cast<float>(delayTime * 0.001);
    if (frames >= lineLength)
        return lineLength > 0 ? lineLength : 1;
    return frames < 1 ? 1 : static_cast<uint32_t>(frames);
}

template <class Sample>
void delayProcess(Sample* samples, uint32_t frames, uint32_t position, const DelaySettings& settings,
                  const DelayConstants& constants, DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    processOnLines(samples, frames, position, settings, constants, lines, history, gate, nullptr);
}

template <class Sample>
void delayProcess(Sample* samples, uint32_t frames, uint32_t position, const DelaySettings& settings,
                  const DelayConstants& constants, DelayLinePair& lines, EqHistory& history, GateState& gate,
                  DelayMotion& motion)
{
    processOnLines(samples, frames, position, settings, constants, lines, history, gate, &motion);
}

template void delayProcess(int16_t*, uint32_t, uint32_t, const DelaySettings&, const DelayConstants&, DelayLinePair&,
                           EqHistory&, GateState&);
template void delayProcess(int32_t*, uint32_t, uint32_t, const DelaySettings&, const DelayConstants&, DelayLinePair&,
                           EqHistory&, GateState&);
template void delayProcess(int16_t*, uint32_t, uint32_t, const DelaySettings&, const DelayConstants&, DelayLinePair&,
                           EqHistory&, GateState&, DelayMotion&);
template void delayProcess(int32_t*, uint32_t, uint32_t, const DelaySettings&, const DelayConstants&, DelayLinePair&,
                           EqHistory&, GateState&, DelayMotion&);
