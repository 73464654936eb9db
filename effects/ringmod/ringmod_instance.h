// One ring modulator: what it keeps, and its buffer with the parameters of
// a record. The carrier and the LFO are functions of the host position; an
// instance keeps only the constants its setting makes.
#pragma once

#include <cstdint>

#include "effectengine.h"
#include "prepared.h"
#include "ringmod_fast.h"
#include "ringmod_sound.h"

struct RingmodInstance {
    Prepared<RingmodKey, RingmodShape> shape;
};

void ringmodRun(RingmodInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
                const InstanceContext& context);

// Rewrites `frames` interleaved stereo frames in place with `settings` at
// `sampleRate` on the kernel path in use, through the instance's constants;
// `position` is the host frame of the first one. Without a rate the buffer
// is left alone.
void ringmodProcessWith(RingmodInstance& instance, int16_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const RingmodSettings& settings);
void ringmodProcessWith(RingmodInstance& instance, int32_t* samples, uint32_t frames, uint32_t position,
                        uint32_t sampleRate, const RingmodSettings& settings);
