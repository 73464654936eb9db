#include "recording_effect.h"

#include "effecthooks.h"
#include "paramblock.h"

std::vector<HookCall> hookCalls;
int16_t recordedValue[44];

const char effectDisplayName[] = "Recorder";

namespace {
void note(const char* hook, int slot = -1) { hookCalls.push_back({hook, slot}); }

constexpr BlockFormat formats[] = {
    {"REC 2.0", 44, currentRecordStart, 4},
    {"REC", 32, olderRecordStart, 2},
};
}  // namespace

void effectResetSlot(int slot)
{
    recordedValue[slot] = recordedDefault;
    note("reset", slot);
}
void effectAcquireSlot(int slot) { note("acquire", slot); }
void effectReleaseSlot(int slot) { note("release", slot); }
void effectShutDown() { note("shutdown"); }
void effectRateChanged() { note("rate"); }
void effectBeginProcess(int slot) { note("begin", slot); }
void effectEndProcess(int slot) { note("end", slot); }
int effectProcessBuffer(int slot, void*)
{
    note("process", slot);
    return 1;
}

const BlockFormat* effectBlockFormats(int* count)
{
    *count = 2;
    return formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    note("write", slot);
    writeLe16(record, recordedValue[slot]);
    writeLe16(record + 2, static_cast<int16_t>(-slot));
}

void effectReadRecord(const BlockFormat&, int slot, const uint8_t* record)
{
    note("read", slot);
    recordedValue[slot] = readLe16(record);
}
