// A host record and buffers for driving the exports in process.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fxhost.h"
#include "slots.h"

// Ties the exports' lifetime to one object: construction passes the record to FXInit, destruction
// calls FXShutDown, and process refreshes the record's buffer fields before each FXProcessBuffer
// call.
struct FakeHost {
    FXHostInfo info{};

    explicit FakeHost(uint32_t rate = 44100, uint32_t tracks = 8)
    {
        info.sampleRate = rate;
        info.trackCount = tracks;
        FXInit(&info);
    }
    ~FakeHost() { FXShutDown(); }

    int reserve()
    {
        FXGetNextParams();
        return info.slot;
    }

    template <class Sample>
    int process(int slot, std::vector<Sample>& samples, uint32_t position, uint32_t channels = 2)
    {
        // Bytes over all channels: 256 stereo float frames are 512 samples, so 2048.
        info.bufferBytes = static_cast<uint32_t>(samples.size() * sizeof(Sample));
        info.channels = channels;
        info.bytesPerSample = sizeof(Sample);
        info.bufferPosition = position;
        return FXProcessBuffer(slot, samples.data());
    }
};
