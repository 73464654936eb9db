/*
 * Makes noise in a given sample shape, passes it through a slot and measures the peak of what
 * comes back. A run goes from beginProcess through processCopy, once per piece of the audio, to
 * FXEndProcess. The calls share the instance's host record: the library gets only a slot and a
 * pointer, so the shape, size and position must be in the record before the call. Output replaces
 * the input in the caller's vector.
 */
#include "validate/test_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fxrack {

std::string shapeText(Shape shape)
{
    return (shape.channels == 1 ? std::string("mono ") : shape.channels == 2 ? std::string("stereo ")
                                                                             : std::to_string(shape.channels) + "-channel ") +
           std::to_string(shape.bytesPerSample * 8) + "-bit";
}

int processBuffer(Instance& in, int slot, void* data, uint32_t bytes, Shape shape, uint32_t position)
{
    in.info->bufferBytes = bytes;
    in.info->channels = shape.channels;
    in.info->bytesPerSample = shape.bytesPerSample;
    in.info->bufferPosition = position;
    return in.fx().FXProcessBuffer(slot, data);
}

int processCopy(Instance& in, int slot, uint8_t* data, uint32_t bytes, Shape shape, uint32_t position)
{
    // One scratch buffer per thread, so a worker and the main thread can process at once. It grows
    // but never shrinks, and keeps at least 4096 bytes beyond the audio.
    thread_local std::vector<uint8_t> room;
    room.resize(std::max<size_t>(room.size(), bytes + 4096));
    std::memcpy(room.data(), data, bytes);
    const int result = processBuffer(in, slot, room.data(), bytes, shape, position);
    std::memcpy(data, room.data(), bytes);
    return result;
}

void beginProcess(Instance& in, int slot, Shape shape)
{
    in.info->channels = shape.channels;
    in.info->bytesPerSample = shape.bytesPerSample;
    in.fx().FXBegProcess(slot);
}

std::vector<uint8_t> noiseBytes(size_t frames, Shape shape, uint32_t seed, double level)
{
    Noise noise(seed);
    const size_t count = frames * shape.channels;
    std::vector<uint8_t> bytes(count * shape.bytesPerSample);
    const double fullScale = shape.bytesPerSample == 2 ? 32767.0 : 8388607.0;
    for (size_t i = 0; i < count; ++i) {
        // Noise never yields 0, so x stays within level times full scale: at level 0.5, 16-bit
        // samples reach 16383 at most after truncation.
        const double x = (static_cast<double>(noise.next()) / 4294967295.0 * 2 - 1) * level * fullScale;
        const int32_t v = static_cast<int32_t>(x);
        if (shape.bytesPerSample == 2) {
            const int16_t s = static_cast<int16_t>(v);
            std::memcpy(&bytes[i * 2], &s, 2);
        } else if (shape.bytesPerSample == 4) {
            std::memcpy(&bytes[i * 4], &v, 4);
        } else {
            for (uint32_t b = 0; b < shape.bytesPerSample; ++b)
                bytes[i * shape.bytesPerSample + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    return bytes;
}

void processRun(Instance& in, int slot, std::vector<uint8_t>& audio, Shape shape, uint32_t bufferFrames,
                uint32_t start)
{
    const uint32_t frameBytes = shape.channels * shape.bytesPerSample;
    const uint32_t frames = static_cast<uint32_t>(audio.size() / frameBytes);
    beginProcess(in, slot, shape);
    // bufferFrames must be above zero or the loop never advances. 2500 frames in buffers of 1024
    // go out as 1024, 1024 and 452, at start, start + 1024 and start + 2048.
    for (uint32_t done = 0; done < frames; done += bufferFrames) {
        const uint32_t count = std::min(bufferFrames, frames - done);
        processCopy(in, slot, audio.data() + size_t(done) * frameBytes, count * frameBytes, shape, start + done);
    }
    in.fx().FXEndProcess(slot);
}

double peakOf(const std::vector<uint8_t>& audio, Shape shape, bool* undefinedValue)
{
    double peak = 0;
    bool undefined = false;
    for (size_t i = 0; i + shape.bytesPerSample <= audio.size(); i += shape.bytesPerSample) {
        double v;
        if (shape.bytesPerSample == 2) {
            int16_t s;
            std::memcpy(&s, &audio[i], 2);
            v = s;
        } else {
            int32_t s;
            std::memcpy(&s, &audio[i], 4);
            undefined = undefined || s == INT32_MIN;
            v = s;
        }
        // Taken as a double, because the magnitude of INT32_MIN does not fit an int32_t.
        peak = std::max(peak, std::fabs(v));
    }
    if (undefinedValue)
        *undefinedValue = undefined;
    return peak;
}

}  // namespace fxrack
