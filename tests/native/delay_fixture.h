// One delay slot in use at 44100 frames per second, with its gate closed and
// its filter history empty, as after the library loads.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "delay_params.h"
#include "delay_sound.h"
#include "delay_instance.h"
#include "delay_state.h"
#include "hostfixture.h"

struct DelaySlot : ::testing::Test {
    FakeHost host;
    int slot = host.reserve();

    void SetUp() override
    {
        slotInstance<DelayInstance>(slot).gate = gateClosedLongAgo;
        delayClearHistory(slot);
    }

    // FXBegProcess as the host calls it before a run of 16- or 32-bit buffers.
    void begin(uint32_t bytesPerSample)
    {
        host.info.bytesPerSample = bytesPerSample;
        FXBegProcess(slot);
    }

    // Runs `input` through the slot in buffers of `bufferFrames` at
    // consecutive positions from `position`.
    template <class Sample>
    std::vector<Sample> render(std::vector<Sample> input, uint32_t position = 0, size_t bufferFrames = 4096)
    {
        std::vector<Sample> out;
        for (size_t start = 0; start < input.size() / 2; start += bufferFrames) {
            const size_t end = std::min(input.size() / 2, start + bufferFrames);
            std::vector<Sample> buffer(input.begin() + 2 * start, input.begin() + 2 * end);
            EXPECT_EQ(host.process(slot, buffer, position + static_cast<uint32_t>(start)), 1);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        return out;
    }
};

// Stereo frames: the same value in both channels unless `right` is given.
template <class Sample>
std::vector<Sample> frames(size_t count, Sample left = 0, Sample right = 0)
{
    std::vector<Sample> s(2 * count);
    for (size_t i = 0; i < count; ++i) {
        s[2 * i] = left;
        s[2 * i + 1] = right;
    }
    return s;
}

inline double dbGain(int level) { return std::pow(10.0, (level - 100) * 0.05); }
