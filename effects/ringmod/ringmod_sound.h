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

// What the constants of the sound depend on.
struct RingmodKey {
    RingmodSettings settings;
    uint32_t sampleRate;  // above 0
    KernelPath path;

    bool operator==(const RingmodKey&) const = default;
};

// The constants of a key, for the path it names.
RingmodShape ringmodShapeFor(const RingmodKey& key);

// Rewrites `frames` interleaved stereo frames in place with the constants
// of a setting, on `path` (the one they were made for); `position` is the
// host frame of the first one.
void ringmodProcess16(const RingmodShape& shape, KernelPath path, int16_t* samples, uint32_t frames,
                      uint32_t position);
void ringmodProcess32(const RingmodShape& shape, KernelPath path, int32_t* samples, uint32_t frames,
                      uint32_t position);
