// Buffers of test audio in the shapes the host hands over, and the calls
// that send them through a slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "validate/instance.h"

namespace fxrack {

struct Shape {
    uint32_t channels, bytesPerSample;
};
inline constexpr Shape stereo16{2, 2}, stereo32{2, 4};
std::string shapeText(Shape shape);
inline uint32_t frameBytes(Shape shape) { return shape.channels * shape.bytesPerSample; }

// Describes one buffer in the record and hands it to the slot.
int processBuffer(Instance& in, int slot, void* data, uint32_t bytes, Shape shape, uint32_t position);
// The same through a copy with room after it, so that a library writing past
// the buffer damages nothing of the caller's.
int processCopy(Instance& in, int slot, uint8_t* data, uint32_t bytes, Shape shape, uint32_t position);
// FXBegProcess with the record describing buffers of `shape`.
void beginProcess(Instance& in, int slot, Shape shape);

// Interleaved stereo test signals, 16- or 32-bit (24-bit audio in 32-bit words).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};
std::vector<uint8_t> noiseBytes(size_t frames, Shape shape, uint32_t seed, double level = 0.5);

// Runs `audio` through the slot in buffers of `bufferFrames` from host
// position `start`, inside FXBegProcess and FXEndProcess.
void processRun(Instance& in, int slot, std::vector<uint8_t>& audio, Shape shape, uint32_t bufferFrames,
                uint32_t start);

// The largest magnitude of the samples, and whether any is the value an
// undefined conversion leaves (INT32_MIN in a 32-bit buffer).
double peakOf(const std::vector<uint8_t>& audio, Shape shape, bool* undefinedValue = nullptr);

}  // namespace fxrack
