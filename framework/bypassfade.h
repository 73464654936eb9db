// A bypass that switches without a click: whenever it moves, the output
// fades between the dry input and the effect's output over a few
// milliseconds; at rest it is exactly the one or the other. Plain data and
// functions, so that every host of the effects (the LV2 modules, the page)
// fades alike. The effect keeps running while bypassed, so that what it
// fades back into is its present, not what it held when it was switched off.
#pragma once

#include <cstdint>

#include "samples24.h"

inline constexpr double bypassFadeSeconds = 0.005;

struct BypassFade {
    uint32_t length = 0;     // frames of a whole fade; 0 before the first run
    uint32_t wetFrames = 0;  // how far toward the effect: 0 all dry, `length` all wet
    bool toWet = true;       // where it fades to, or rests
};

// At rest, dry or wet, with fades of bypassFadeSeconds at the rate.
inline BypassFade bypassFadeAtRest(uint32_t sampleRate, bool wet)
{
    const double frames = sampleRate * bypassFadeSeconds;
    const uint32_t length = frames >= 1 ? static_cast<uint32_t>(frames) : 1;
    return {.length = length, .wetFrames = wet ? length : 0, .toWet = wet};
}

// The switch as a run finds it: the first run starts at rest (an instance
// made bypassed does not fade in); a switch in mid-fade turns back from
// where the fade is, without a jump.
inline void bypassFadeFollow(BypassFade& fade, uint32_t sampleRate, bool wet)
{
    if (fade.length == 0)
        fade = bypassFadeAtRest(sampleRate, wet);
    else
        fade.toWet = wet;
}

// The effect's share of the next frame (0 to 1), then one frame on.
inline double bypassFadeStep(BypassFade& fade)
{
    const double share = static_cast<double>(fade.wetFrames) / fade.length;
    if (fade.toWet && fade.wetFrames < fade.length)
        ++fade.wetFrames;
    else if (!fade.toWet && fade.wetFrames > 0)
        --fade.wetFrames;
    return share;
}

// A share of 0 gives the dry sample and 1 the wet one, exactly.
inline float bypassFadeMixed(float dry, float wet, double share)
{
    if (share <= 0)
        return dry;
    if (share >= 1)
        return wet;
    return static_cast<float>(dry * (1 - share) + wet * share);
}

// A piece as heard: each frame of the input (a null channel is silence) and
// of the effect's output (interleaved stereo 32-bit samples, converted with
// headroom) faded as `fade` goes, into `out` (a null channel is skipped).
// Each frame's input is read before its output is written, so a host may
// hand one buffer for both.
inline void bypassFadePiece(BypassFade& fade, const float* const in[2], const int32_t* samples, float* const out[2],
                            uint32_t frames)
{
    for (uint32_t f = 0; f < frames; ++f) {
        const double share = bypassFadeStep(fade);
        for (int c = 0; c < 2; ++c)
            if (out[c])
                out[c][f] = bypassFadeMixed(in[c] ? in[c][f] : 0.0f, floatFromSample32(samples[2 * f + c]), share);
    }
}
