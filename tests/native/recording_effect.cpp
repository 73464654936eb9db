/*
 * Appends one HookCall to hookCalls for each hook that runs, so a test can compare the order of
 * calls and their slots with what it expects. Hooks handed a slot note it as given;
 * recordingProcess gets only the instance and finds its slot through slotOf. The shutdown and rate
 * hooks concern no single slot and carry -1. Nothing here empties the list.
 */
#include "recording_effect.h"

#include "effectengine.h"
#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"

std::vector<HookCall> hookCalls;
int16_t recordedValue[44];

namespace {
void note(const char* hook, int slot = -1) { hookCalls.push_back({hook, slot}); }

// Nothing to keep: the instance notes which slot it is.
struct RecordingInstance {};

int slotOf(const RecordingInstance& instance)
{
    // The instance holds no data, so its address alone tells which slot it is.
    for (int slot = 0; slot < slotCount; ++slot)
        if (&slotInstance<RecordingInstance>(slot) == &instance)
            return slot;
    return -1;
}

void recordingProcess(RecordingInstance& instance, const uint8_t*, const AudioBuffer&, const InstanceContext&)
{
    note("process", slotOf(instance));
}

constexpr ParamRow rows[] = {
    {.name = "recorded", .values = recordedValue, .recordOffset = 0, .defaultValue = recordedDefault,
     .number = integerField(-1000, 1000)},
};
constexpr BlockFormat formats[] = {
    {"REC 2.0", 44, currentRecordStart, 4},
    {"REC", 32, olderRecordStart, 2},
};
const ParamTable table = {rows, 1, formats, 2};
constexpr EffectIdentity identity = {.displayName = "Recorder"};
}  // namespace

const EffectHooks effectHooks = {
    .identity = &identity,
    .params = &table,
    .resetSlot = [](int slot) { note("reset", slot); },
    .acquireSlot = [](int slot) { note("acquire", slot); },
    .releaseSlot = [](int slot) { note("release", slot); },
    .shutDown = [] { note("shutdown"); },
    .rateChanged = [] { note("rate"); },
    .beginProcess = [](int slot) { note("begin", slot); },
    .endProcess = [](int slot) { note("end", slot); },
    .processedResult = 1,
    .writeRecord = [](int slot, uint8_t* record) {
        note("write", slot);
        // The parameter takes bytes 0 and 1 of the record, this value bytes 2 and 3: slot 5 writes
        // fb ff.
        writeLe16(record + 2, static_cast<int16_t>(-slot));
    },
    .readRecord = [](const BlockFormat&, int slot, const uint8_t*) { note("read", slot); },
};

const EffectEngine effectEngine = engineOf<RecordingInstance, nullptr, nullptr, nullptr, recordingProcess>();
