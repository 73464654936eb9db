// Where fxrack play sends what it has processed: the system's wave output, or
// the clock alone when there is no device (or none is wanted). Either counts
// the frames heard since the start over everything handed to it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fxrack {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // What the summary names, e.g. "the clock" or the device's name.
    virtual std::string name() const = 0;
    // Frames heard so far, never more than were handed over.
    virtual uint64_t heardFrames() = 0;
    // Hands over `frames` frames of interleaved samples in the host's format;
    // the output copies what it keeps. An output that has heard everything
    // it was given waits for this one, so a late buffer leaves a gap, not a
    // jump.
    virtual void submit(const void* samples, uint32_t frames) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops what is queued; nothing is heard after it.
    virtual void stop() = 0;
};

struct OutputFormat {
    uint32_t sampleRate;
    uint16_t channels;
    uint32_t hostBytesPerSample;  // 2: 16-bit samples; 4: 32-bit samples carrying 24-bit audio
};

// Paces playback by the performance counter, as a device would play it.
std::unique_ptr<AudioOutput> openClockOutput(const OutputFormat& format);

// The names of the wave output devices, in device order.
std::vector<std::string> waveOutputNames();

// Opens wave output device `device` (WAVE_MAPPER for the system's choice)
// with room for `queueLength` buffers of `bufferFrames`; null with a reason.
std::unique_ptr<AudioOutput> openWaveOutput(UINT device, const std::string& name, const OutputFormat& format,
                                            uint32_t bufferFrames, int queueLength, std::string* why);

}  // namespace fxrack
