// The ring modulator's buffer routine: a sine carrier, optionally swept by a
// sine LFO, both pure functions of the host's frame position.
#pragma once

#include <cstdint>

struct RingmodSettings {
    int ringFreq;   // stored units, as in RingmodParams
    int ringDepth;
    int lfoSpeed;
    int lfoDepth;
};

// Rewrites `frames` interleaved stereo frames in place; `position` is the host
// frame of the first one.
void ringmodProcess16(int16_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const RingmodSettings& settings);
void ringmodProcess32(int32_t* samples, uint32_t frames, uint32_t position, uint32_t sampleRate,
                      const RingmodSettings& settings);
