/*
 * Passes the framework's calls on to the one effect linked in, through its effectHooks record.
 * Calls that touch parameters run the table code first and the effect's hook second, so a hook can
 * build on or replace what the table has just set, written or read. The remaining calls go
 * straight to their hook.
 */
#include "effecthooks.h"

#include "effectparams.h"

const char* effectDisplayName() { return effectHooks.displayName; }

void effectResetSlot(int slot)
{
    paramsSetDefaults(*effectHooks.params, slot);
    if (effectHooks.resetSlot)
        effectHooks.resetSlot(slot);
}

void effectAcquireSlot(int slot)
{
    if (effectHooks.acquireSlot)
        effectHooks.acquireSlot(slot);
}

void effectReleaseSlot(int slot)
{
    if (effectHooks.releaseSlot)
        effectHooks.releaseSlot(slot);
}

void effectShutDown()
{
    if (effectHooks.shutDown)
        effectHooks.shutDown();
}

void effectRateChanged()
{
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
    return effectHooks.processBuffer ? effectHooks.processBuffer(slot, buffer) : 0;
}

const BlockFormat* effectBlockFormats(int* count)
{
    *count = effectHooks.params->formatCount;
    return effectHooks.params->formats;
}

void effectWriteRecord(int slot, uint8_t* record)
{
    // The table fills only its own rows' bytes; other bytes of the record keep what the caller
    // left there unless the hook writes them.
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
