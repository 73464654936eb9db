// Shared set-up for the saturation tests: one slot in use, processing begun
// at a chosen width, and readers for the slot's rings.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "hostfixture.h"
#include "saturation_instance.h"
#include "saturation_meters.h"
#include "saturation_params.h"
#include "saturation_sound.h"

struct Saturation : ::testing::Test {
    FakeHost host;
    int slot = host.reserve();

    void begin(uint32_t bytesPerSample)
    {
        host.info.bytesPerSample = bytesPerSample;
        FXBegProcess(slot);
    }
    int32_t left(uint32_t entry) const { return slotInstance<SaturationInstance>(slot).meters->left[entry].load(); }
    int32_t right(uint32_t entry) const { return slotInstance<SaturationInstance>(slot).meters->right[entry].load(); }
    void fill(uint32_t entry, int32_t value)
    {
        slotInstance<SaturationInstance>(slot).meters->left[entry].store(value);
        slotInstance<SaturationInstance>(slot).meters->right[entry].store(value);
    }
    // Entries that are not 0, as (entry, left, right).
    std::vector<std::array<int32_t, 3>> usedEntries() const
    {
        std::vector<std::array<int32_t, 3>> used;
        for (uint32_t e = 0; e < meterEntries; ++e)
            if (left(e) != 0 || right(e) != 0)
                used.push_back({static_cast<int32_t>(e), left(e), right(e)});
        return used;
    }
};

using Entries = std::vector<std::array<int32_t, 3>>;

inline SaturationSettings defaultSettings()
{
    return {satThresholdParam.defaultValue, satDriveParam.defaultValue, satTypeTape, meterAtInput, outVolumeParam.defaultValue, 0};
}

// The routine with the curve of `s` at full scale F made for this buffer
// alone, without a table.
inline void processFresh(int16_t* samples, uint32_t frames, uint32_t position, double F, const SaturationSettings& s,
                         MeterRings* rings)
{
    saturationProcess16(samples, frames, position, s, saturationShapeFor(saturationKeyOf(s, F)), rings, nullptr);
}
inline void processFresh(int32_t* samples, uint32_t frames, uint32_t position, double F, const SaturationSettings& s,
                         MeterRings* rings)
{
    saturationProcess32(samples, frames, position, s, saturationShapeFor(saturationKeyOf(s, F)), rings);
}

inline std::unique_ptr<MeterRings> emptyRings() { return std::make_unique<MeterRings>(); }
