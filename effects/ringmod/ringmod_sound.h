// The ring modulator's buffer routine: a sine carrier, optionally swept by a
// sine LFO, both pure functions of the host's frame position.
#pragma once

#include <cstdint>

#include "kernelpath.h"
#include "ringmod_fast.h"

struct RingmodSettings {
    int ringFreq;   // stored units, as in RingmodParams
    int ringDepth;
    int lfoSpeed;
    int lfoDepth;

    bool operator==(const RingmodSettings&) const = default;
};

// An instance's constants of the sound, made for a setting, rate and kernel
// path and kept until one of them changes, so that short buffers do not pay
// for them every time. Value-initialised it holds nothing (rate 0).
struct RingmodPrepared {
    RingmodSettings settings;
    uint32_t sampleRate;
    KernelPath path;
    RingmodShape shape;
};

// Rewrites `frames` interleaved stereo frames in place; `position` is the host
// frame of the first one. `prepared` is the instance's.
void ringmodProcess16(RingmodPrepared& prepared, int16_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const RingmodSettings& settings);
void ringmodProcess32(RingmodPrepared& prepared, int32_t* samples, uint32_t frames, uint32_t position,
                      uint32_t sampleRate, const RingmodSettings& settings);
