// A plug-in whose block tag fxrack has no parameter names for.
#include "effecthooks.h"
#include "paramblock.h"

const char effectDisplayName[] = "Test Effect";

namespace {
constexpr BlockFormat formats[] = {{"TESTFX 1.0", 44, currentRecordStart, 2}};
}

extern int16_t testSpeed[];
extern int16_t testBypass[];

void effectResetSlot(int slot)
{
    testSpeed[slot] = 500;
    testBypass[slot] = 0;
}
void effectAcquireSlot(int) {}
void effectReleaseSlot(int) {}
void effectShutDown() {}
void effectRateChanged() {}
void effectBeginProcess(int) {}
void effectEndProcess(int) {}
int effectProcessBuffer(int, void*) { return 0; }

const BlockFormat* effectBlockFormats(int* count)
{
    *count = 1;
    return formats;
}
void effectWriteRecord(int, uint8_t* record) { writeLe16(record, 0); }
void effectReadRecord(const BlockFormat&, int, const uint8_t*) {}
