// What one effect supplies to the framework: its identity, its parameter table
// and the hooks it needs beside its engine (effectengine.h), whose instances
// the slots are. Every library links the framework with exactly one effect,
// which defines `effectHooks` and `effectEngine`; a hook left null does
// nothing.
#pragma once

#include <cstdint>

struct AudioBuffer;
struct BlockFormat;
struct EffectIdentity;
struct ParamTable;

struct EffectHooks {
    const EffectIdentity* identity;  // its display name is copied into FXHostInfo::effectName by FXInit
    const ParamTable* params;    // defaults, reset, records and block formats
    void (*resetSlot)(int slot) = nullptr;    // after the table's defaults
    void (*acquireSlot)(int slot) = nullptr;  // per-slot memory, after a reservation or a received record
    void (*releaseSlot)(int slot) = nullptr;  // frees what acquireSlot took; a slot holding nothing is left alone
    void (*shutDown)() = nullptr;
    void (*rateChanged)() = nullptr;
    void (*beginProcess)(int slot) = nullptr;
    void (*endProcess)(int slot) = nullptr;
    // What FXProcessBuffer returns for a buffer it hands the effect's instance.
    int processedResult = 0;
    // After the table's fields: what a record holds beyond them, or an older
    // format stores differently.
    void (*writeRecord)(int slot, uint8_t* record) = nullptr;
    void (*readRecord)(const BlockFormat& format, int slot, const uint8_t* record) = nullptr;
};
extern const EffectHooks effectHooks;

// The framework's calls into the effect.
const char* effectDisplayName();
void effectResetSlot(int slot);    // parameters back to their defaults
// The slot's instance gets, frees or re-sizes its memory, then the hook runs.
void effectAcquireSlot(int slot);
void effectReleaseSlot(int slot);
void effectShutDown();     // every slot's, in use or not
void effectRateChanged();  // the slots in use
void effectBeginProcess(int slot);
void effectEndProcess(int slot);
// The slot's instance with the slot's parameters as a record, the library's
// rate and full scale.
int effectProcessBuffer(int slot, const AudioBuffer& buffer);
// The accepted block formats, current (written) format first.
const BlockFormat* effectBlockFormats(int* count);
void effectWriteRecord(int slot, uint8_t* record);
void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record);
