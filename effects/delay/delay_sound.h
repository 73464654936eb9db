// The delay's buffer routine: a stereo delay with feedback, a 12 dB/octave
// filter in the feedback loop and a level-triggered gate on what enters the
// delay. The line index and the filter history follow the host's position.
#pragma once

#include <cstdint>

#include "delay_params.h"
#include "delay_state.h"

struct FilterCoefficients {
    double b0, b1, b2, a1, a2;
};

// What the constants of a buffer routine depend on: the parameters, the
// rate, the width and the line length.
struct DelayKey {
    DelaySettings settings;
    uint32_t sampleRate;  // the lines', above 0
    double fullScale;
    uint32_t lineLength;

    bool operator==(const DelayKey&) const = default;
};

// What a buffer routine computes from its key. An instance keeps them, and
// they are computed again only when the key changes (3 powers of ten and
// the filter design are most of what a short buffer costs).
struct DelayConstants {
    uint32_t delayLength;
    double feedbackGain, dryGain, wetGain;
    double trigger;
    double attackRate, attackInverse, releaseRate, releaseInverse;
    FilterCoefficients filter;
    uint32_t readFadeFrames;  // at least 1
};

// The dry and wet gains on their way to a changed setting a frame at a time,
// for a host whose settings move within a stream; the DLLs take each buffer's
// gains whole. Until `known` the first call's gains are taken as they are.
struct GainGlide {
    bool known;
    double dry, wet;              // the gains of the next frame
    double dryTarget, wetTarget;  // the gains of the setting, where the glide ends
    double dryStep, wetStep;      // added per frame while `framesLeft`
    uint32_t framesLeft;
};
inline constexpr double gainGlideSeconds = 0.004;

// Where a host's settings move within a stream, the lines are read
// `length` frames back from the frame written, and a changed length
// crossfades from the old read point to the new one. A change that comes
// during a fade is taken when it ends.
struct ReadFade {
    uint32_t length = 0;      // frames back the read arrives at; 0 where it stands nowhere yet
    uint32_t fromLength = 0;  // the read point a fade leaves
    uint32_t done = 0;        // frames of the fade done; fading while below `frames`
    uint32_t frames = 0;
};
// As the gains' glide: fades from 2 ms on are as smooth under a time swept
// every block, and a change waits at most this long.
inline constexpr double readFadeSeconds = 0.004;

// A change between a delay time and none (the gate and the filter alone)
// fades from the path left to the one taken, both running meanwhile, the
// path left with a filter history of its own.
struct PathFade {
    bool known;    // whether `delayed` holds the path of the latest call
    bool delayed;
    uint32_t done;  // fading while below `frames`
    uint32_t frames;
    EqHistory history;  // the path left's
};

// What such a host keeps of a delay besides the lines and the histories.
struct DelayMotion {
    GainGlide gains;
    ReadFade read;
    PathFade path;
};

// The fixed 1000 Hz lowpass prototype moved to `eqFreq`, lowpass for eqType 1
// and highpass for every other value.
FilterCoefficients delayFilterDesign(int eqFreq, int eqType, uint32_t sampleRate);

// The gate's count after `frames` frames, each adding 1 with its own
// rounding, as the frames of a held gate do.
double gateCountAfter(double count, uint32_t frames);

// Frames of delay for `delayTime` ms, held within a line of `lineLength`
// frames (at least 1).
uint32_t delayLengthFor(int delayTime, uint32_t sampleRate, uint32_t lineLength);

DelayConstants delayConstantsFor(const DelayKey& key);

// Whether a buffer can run with the lines: made, and for a rate.
inline bool delayLinesUsable(const DelayLinePair& lines)
{
    return lines.sampleRate != 0 && lines.length != 0 && lines.line[0] && lines.line[1];
}

// Rewrites `frames` interleaved stereo frames in place with the constants of
// `settings` at the lines' rate and length; `position` is the host frame of
// the first one. Lines that are not usable leave the buffer and the state
// alone.
template <class Sample>
void delayProcess(Sample* samples, uint32_t frames, uint32_t position, const DelaySettings& settings,
                  const DelayConstants& constants, DelayLinePair& lines, EqHistory& history, GateState& gate);
// The same, for a host whose settings move within a stream: changed gains
// glide, and a changed delay time crossfades, to no delay and back too. A
// held setting renders as above while the positions run on from the lines'
// last clearing.
template <class Sample>
void delayProcess(Sample* samples, uint32_t frames, uint32_t position, const DelaySettings& settings,
                  const DelayConstants& constants, DelayLinePair& lines, EqHistory& history, GateState& gate,
                  DelayMotion& motion);
