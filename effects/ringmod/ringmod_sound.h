// The ring modulator's buffer routine: a sine carrier, optionally swept by a
// sine LFO, both pure functions of the host's frame position.
#pragma once

#include <cstdint>

#include "kernelpath.h"
#include "ringmod_fast.h"
#include "ringmod_params.h"

// What the constants of the sound depend on.
struct RingmodKey {
    RingmodSettings settings;
    uint32_t sampleRate;  // above 0
    KernelPath path;
    double carrierPhase = 0;  // phase offsets, within [-pi, pi]
    double lfoPhase = 0;

    bool operator==(const RingmodKey&) const = default;
};

// The constants of a key, for the path it names.
RingmodShape ringmodShapeFor(const RingmodKey& key);

// The phase offsets of an instance whose settings move within a stream,
// and the angles per frame and sweep index they were taken for, once `known`.
struct RingmodPhase {
    double carrier;
    LfoPhase lfo;
    double wC, wL, K;
    bool known;
};

// At a change of the carrier's or the LFO's angle per frame or of the
// sweep index at host frame `position`: offsets that carry the LFO's and the
// carrier's phase on from where they were.
void ringmodKeepPhase(RingmodPhase& phase, const RingmodSettings& settings, uint32_t sampleRate, uint32_t position);

// Rewrites `frames` interleaved stereo frames in place with the constants
// of a setting, on `path` (the one they were made for); `position` is the
// host frame of the first one. For int16_t and int32_t samples.
template <class Sample>
void ringmodProcess(const RingmodShape& shape, KernelPath path, Sample* samples, uint32_t frames, uint32_t position);
