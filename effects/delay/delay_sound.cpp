#include "delay_sound.h"

#include <cmath>

#include "samples.h"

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

struct Constants {
    uint32_t delayLength;
    double feedbackGain, dryGain, wetGain;
    double trigger;
    double attackRate, attackInverse, releaseRate, releaseInverse;
    FilterCoefficients filter;
};

// One channel's filter history as the two latest inputs and outputs.
struct FilterTaps {
    double x1, x2, y1, y2;
};

FilterTaps tapsAt(const EqHistory& history, int channel, uint32_t n)
{
    const uint32_t h = n & 1, g = h ^ 1;
    return {history.in[channel][h], history.in[channel][g], history.out[channel][h], history.out[channel][g]};
}

// Where the next frame, at position n, finds them.
void storeTaps(EqHistory& history, int channel, uint32_t n, const FilterTaps& t)
{
    const uint32_t h = n & 1, g = h ^ 1;
    history.in[channel][h] = t.x1;
    history.in[channel][g] = t.x2;
    history.out[channel][h] = t.y1;
    history.out[channel][g] = t.y2;
}

inline double filtered(FilterTaps& t, const FilterCoefficients& c, double v)
{
    const double y = c.b0 * v + c.b1 * t.x1 + c.b2 * t.x2 - c.a1 * t.y1 - c.a2 * t.y2;
    t.x2 = t.x1;
    t.x1 = v;
    t.y2 = t.y1;
    t.y1 = y;
    return y;
}

inline double limited(double v) { return v > lineLimit ? lineLimit : (v < -lineLimit ? -lineLimit : v); }

inline double gateGain(int32_t attacking, double count, double attackRate, double releaseRate)
{
    if (attacking != 0) {
        const double e = count * attackRate;
        return e < rampEnd ? 1 - std::pow(10.0, -e) : 1.0;
    }
    const double e = count * releaseRate;
    return e < rampEnd ? std::pow(10.0, -e) : 0.0;
}

// 16-bit output never writes -32768.
inline void store(int16_t& out, double v) { out = v <= -32768.0 ? -32767 : truncateToSample<int16_t>(v); }
inline void store(int32_t& out, double v) { out = truncateToSample<int32_t>(v); }

Constants constantsFor(const DelaySettings& s, uint32_t sampleRate, double fullScale, uint32_t lineLength)
{
    const double R = sampleRate;
    const double attack = s.gateAttack < 1 ? 1 : s.gateAttack;
    const double release = s.gateRelease < 1 ? 1 : s.gateRelease;
    Constants k;
    k.delayLength = delayLengthFor(s.delayTime, sampleRate, lineLength);
    k.feedbackGain = s.feedback * 0.001;
    k.dryGain = std::pow(10.0, (s.dryLevel - 100) * 0.05);
    k.wetGain = std::pow(10.0, (s.wetLevel - 100) * 0.05);
    k.trigger = std::pow(10.0, (s.gateThreshold * 0.1 - 100) * 0.05) * fullScale;
    k.attackRate = (2 / R) / (attack * 0.001);
    k.attackInverse = R * attack * 0.0005;
    k.releaseRate = (2 / R) / (release * 0.001);
    k.releaseInverse = release * R * 0.0005;
    k.filter = delayFilterDesign(s.eqFreq, s.eqType, sampleRate);
    return k;
}

// Frames whose positions do not wrap past 2^32, so the line index only counts
// up modulo the delay length. `peaks` holds the level of each 1024-frame block
// of the scan that frame `first` belongs to.
template <class Sample, bool delayed, bool filter, bool gated>
void runFrames(Sample* samples, uint32_t count, uint32_t n, uint32_t first, const double* peaks, const Constants& k,
               const DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    const uint32_t Ld = k.delayLength;
    const double fb = k.feedbackGain, gD = k.dryGain, gW = k.wetGain, T = k.trigger;
    const double ka = k.attackRate, ra = k.attackInverse, kr = k.releaseRate, rr = k.releaseInverse;
    const FilterCoefficients c = k.filter;
    double* const lineL = lines.line[0];
    double* const lineR = lines.line[1];
    uint32_t d = delayed ? n % Ld : 0;
    FilterTaps tL = tapsAt(history, 0, n), tR = tapsAt(history, 1, n);
    int32_t attacking = gate.attacking, releasing = gate.releasing;
    double gateCount = gate.count;

    for (uint32_t j = 0; j < count; ++j) {
        const double xL = samples[2 * j], xR = samples[2 * j + 1];
        double uL = xL, uR = xR;
        if constexpr (gated) {
            const double p = peaks[(first + j) / scanBlockFrames];
            const double aL = std::fabs(xL), aR = std::fabs(xR);
            if (p > T && attacking == 0 && (aL > T || aR > T)) {
                gateCount = -std::log10(1 - std::pow(10.0, -kr * gateCount)) * ra;
                attacking = 1;
                releasing = 0;
            } else if (p < T && releasing == 0 && aL < T && aR < T) {
                gateCount = -std::log10(1 - std::pow(10.0, -ka * gateCount)) * rr;
                attacking = 0;
                releasing = 1;
            }
            uL = gateGain(attacking, gateCount, ka, kr) * xL;
            gateCount += 1;
            uR = gateGain(attacking, gateCount, ka, kr) * xR;
        }
        double outL, outR;
        if constexpr (delayed) {
            const double lL = lineL[d], lR = lineR[d];
            if constexpr (filter) {
                lineL[d] = limited(filtered(tL, c, uL + fb * lL));
                lineR[d] = limited(filtered(tR, c, uR + fb * lR));
            } else {
                lineL[d] = limited(uL + fb * lL);
                lineR[d] = limited(uR + fb * lR);
            }
            outL = gD * xL + gW * lL;
            outR = gD * xR + gW * lR;
            if (++d == Ld)
                d = 0;
        } else if constexpr (filter) {
            outL = gW * filtered(tL, c, uL);
            outR = gW * filtered(tR, c, uR);
        } else {
            outL = gW * uL;
            outR = gW * uR;
        }
        store(samples[2 * j], outL);
        store(samples[2 * j + 1], outR);
    }

    if constexpr (filter) {
        storeTaps(history, 0, n + count, tL);
        storeTaps(history, 1, n + count, tR);
    }
    if constexpr (gated)
        gate = GateState{attacking, releasing, gateCount};
}

// The level scan covers at most eight blocks, so longer buffers go in pieces
// of 8192 frames: each frame's block still counts from the buffer start.
template <class Sample, bool delayed, bool filter, bool gated>
void processFrames(Sample* samples, uint32_t frames, uint32_t position, const Constants& k,
                   const DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    double peaks[scanBlocks];
    for (uint32_t start = 0; start < frames; start += scanFrames) {
        Sample* const piece = samples + 2 * size_t{start};
        const uint32_t length = frames - start < scanFrames ? frames - start : scanFrames;
        if constexpr (gated) {
            for (double& p : peaks)
                p = 0;
            for (uint32_t i = 0; i < length; ++i) {
                double& p = peaks[i / scanBlockFrames];
                const double aL = std::fabs(static_cast<double>(piece[2 * i]));
                const double aR = std::fabs(static_cast<double>(piece[2 * i + 1]));
                p = aL > p ? aL : p;
                p = aR > p ? aR : p;
            }
        }
        // At the wrap of the host position the line index starts again at 0.
        const uint32_t n = position + start;
        const uint64_t untilWrap = (uint64_t{1} << 32) - n;
        const uint32_t before = untilWrap < length ? static_cast<uint32_t>(untilWrap) : length;
        runFrames<Sample, delayed, filter, gated>(piece, before, n, 0, peaks, k, lines, history, gate);
        if (before < length)
            runFrames<Sample, delayed, filter, gated>(piece + 2 * size_t{before}, length - before, 0, before, peaks, k,
                                                      lines, history, gate);
    }
}

template <class Sample>
using FrameRoutine = void (*)(Sample*, uint32_t, uint32_t, const Constants&, const DelayLinePair&, EqHistory&,
                              GateState&);

// The signal path, chosen once per call: [delayed][filter][gated].
template <class Sample>
constexpr FrameRoutine<Sample> routines[2][2][2] = {
    {{processFrames<Sample, false, false, false>, processFrames<Sample, false, false, true>},
     {processFrames<Sample, false, true, false>, processFrames<Sample, false, true, true>}},
    {{processFrames<Sample, true, false, false>, processFrames<Sample, true, false, true>},
     {processFrames<Sample, true, true, false>, processFrames<Sample, true, true, true>}},
};

template <class Sample>
void delayProcess(Sample* samples, uint32_t frames, uint32_t position, uint32_t sampleRate, double fullScale,
                  const DelaySettings& s, const DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    const bool delayed = s.delayTime != 0;
    if (sampleRate == 0 || (delayed && (lines.length == 0 || !lines.line[0] || !lines.line[1])))
        return;
    const Constants k = constantsFor(s, sampleRate, fullScale, lines.length);
    routines<Sample>[delayed][s.eqType != 0][s.gateThreshold > 0](samples, frames, position, k, lines, history, gate);
}
}  // namespace

FilterCoefficients delayFilterDesign(int eqFreq, int eqType, uint32_t sampleRate)
{
    const double R = sampleRate;
    const double theta = 2000 * suitePi / R;
    const double omega = 2.0 * eqFreq * suitePi / R;
    const bool lowpass = eqType == 1;
    const double alpha = lowpass ? std::sin((theta - omega) * 0.5) / std::sin((omega + theta) * 0.5)
                                 : -std::cos((omega + theta) * 0.5) / std::cos((theta - omega) * 0.5);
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

uint32_t delayLengthFor(int delayTime, uint32_t sampleRate, uint32_t lineLength)
{
    // The time goes through single precision first: 10 ms at 44100 is 440 frames.
    const double frames = static_cast<double>(sampleRate) * static_cast<float>(delayTime * 0.001);
    if (frames >= lineLength)
        return lineLength > 0 ? lineLength : 1;
    return frames < 1 ? 1 : static_cast<uint32_t>(frames);
}

void delayProcess16(int16_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate, double fullScale,
                    const DelaySettings& settings, const DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    delayProcess(samples, frames, position, sampleRate, fullScale, settings, lines, history, gate);
}

void delayProcess32(int32_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate, double fullScale,
                    const DelaySettings& settings, const DelayLinePair& lines, EqHistory& history, GateState& gate)
{
    delayProcess(samples, frames, position, sampleRate, fullScale, settings, lines, history, gate);
}
