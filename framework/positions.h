// Host positions: the frame numbers a buffer's frames are keyed to, which
// wrap modulo 2^32.
#pragma once

#include <cstdint>

// Of `frames` frames from host position `position`, those before the
// position wraps to 0: all of them unless the buffer crosses the wrap.
inline uint32_t framesBeforeWrap(uint32_t position, uint32_t frames)
{
    const uint64_t untilWrap = (uint64_t{1} << 32) - position;
    return untilWrap < frames ? static_cast<uint32_t>(untilWrap) : frames;
}

// `piece(first, count, position)` for the frames [first, first + count) of
// a buffer that do not wrap: once, or twice when the buffer crosses the
// wrap (the second piece from position 0).
template <class Piece>
void inPiecesWithoutWrap(uint32_t frames, uint32_t position, Piece piece)
{
    const uint32_t before = framesBeforeWrap(position, frames);
    piece(uint32_t{0}, before, position);
    if (before < frames)
        piece(before, frames - before, uint32_t{0});
}
