/*
 * Carries the framework's slot events and audio buffers to the one linked effect. The parameter
 * table or the engine's slot instance is dealt with first and the optional hook runs after it, so
 * a hook sees the result of that step. The engine is handed librarySampleRate as it stands at each
 * call.
 */
#include "effecthooks.h"

#include "effectengine.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "fxhost.h"
#include "slots.h"

const char* effectDisplayName() { return effectHooks.identity->displayName; }

void effectResetSlot(int slot)
{
    paramsSetDefaults(*effectHooks.params, slot);
    if (effectHooks.resetSlot)
        effectHooks.resetSlot(slot);
}

void effectAcquireSlot(int slot)
{
    effectEngine.acquire(effectEngine.slot(slot), librarySampleRate);
    if (effectHooks.acquireSlot)
        effectHooks.acquireSlot(slot);
}

void effectReleaseSlot(int slot)
{
    effectEngine.release(effectEngine.slot(slot));
    if (effectHooks.releaseSlot)
        effectHooks.releaseSlot(slot);
}

// A slot freed by a received block or by a reset of all slots keeps its
// memory until here.
void effectShutDown()
{
    for (int slot = 0; slot < slotCount; ++slot)
        effectEngine.release(effectEngine.slot(slot));
    if (effectHooks.shutDown)
        effectHooks.shutDown();
}

void effectRateChanged()
{
    // A slot not in use is skipped, since its next acquire passes the current rate anyway.
    // librarySampleRate must already hold the new rate when this runs.
    for (int slot = 0; slot < slotCount; ++slot)
        if (slotInUse(slot))
            effectEngine.rateChanged(effectEngine.slot(slot), librarySampleRate);
    if (effectHooks.rateChanged)
        effectHooks.rateChanged();
}

void effectBeginProcess(int slot)
{
    if (effectHooks.beginProcess)
        effectHooks.beginProcess(slot);
}

void effectEndProcess(int slot)
{
    if (effectHooks.endProcess)
        effectHooks.endProcess(slot);
}

int effectProcessBuffer(int slot, const AudioBuffer& buffer)
{
    // Only the table's rows are written here: the writeRecord hook does not run and the array
    // starts uninitialised, so an instance may rely only on bytes that some row covers. Each row's
    // field must end within maxRecordSize.
    uint8_t record[maxRecordSize];
    paramsWriteRecord(*effectHooks.params, slot, record);
    effectEngine.process(effectEngine.slot(slot), record, buffer,
                         {.sampleRate = librarySampleRate, .fullScale = fullScale});
    return effectHooks.processedResult;
}

const BlockFormat* effectBlockFormats(int* count)
{
    *count = effectHooks.params->formatCount;
    return effectHooks.params->formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    paramsWriteRecord(*effectHooks.params, slot, record);
    if (effectHooks.writeRecord)
        effectHooks.writeRecord(slot, record);
}

void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record)
{
    paramsReadRecord(*effectHooks.params, format, slot, record);
    if (effectHooks.readRecord)
        effectHooks.readRecord(format, slot, record);
}
