// The saturation effect's LV2 build shows its meters as two output ports:
// the level of the rings' entry for the frames just processed.
#include "lv2effect.h"
#include "samples.h"
#include "saturation_instance.h"
#include "saturation_meters.h"

namespace {
const char* const symbols[] = {"meterLeft", "meterRight"};
const char* const names[] = {"Meter left", "Meter right"};

// Above 0 dB the meter shows its whole column: 0.
float levelOf(const MeterEntry& entry)
{
    return static_cast<float>(meterLevel(entry.load(std::memory_order_relaxed), fullScaleFor(4)));
}

void readMeters(const void* instance, uint32_t position, float* levels)
{
    const MeterRings* rings = static_cast<const SaturationInstance*>(instance)->meters;
    const uint32_t entry = meterEntryOf(position - 1);
    levels[0] = rings ? levelOf(rings->left[entry]) : meterSilent;
    levels[1] = rings ? levelOf(rings->right[entry]) : meterSilent;
}
}  // namespace

const Lv2Effect lv2Effect = {
    .fadesSettings = true,
    .meterCount = 2,
    .meterSymbols = symbols,
    .meterNames = names,
    .readMeters = readMeters,
};
