// What one effect supplies to the framework: its name, its parameter table
// and the hooks it needs. Every library links the framework with exactly one
// effect, which defines `effectHooks`; a hook left null does nothing.
#pragma once

#include <cstdint>

struct AudioBuffer;
struct BlockFormat;
struct ParamTable;

struct EffectHooks {
    const char* displayName;     // copied into FXHostInfo::effectName by FXInit
    const ParamTable* params;    // defaults, reset, records and block formats
    void (*resetSlot)(int slot) = nullptr;    // after the table's defaults
    void (*acquireSlot)(int slot) = nullptr;  // per-slot memory, after a reservation or a received record
    void (*releaseSlot)(int slot) = nullptr;  // frees what acquireSlot took; a slot holding nothing is left alone
    void (*shutDown)() = nullptr;
    void (*rateChanged)() = nullptr;
    void (*beginProcess)(int slot) = nullptr;
    void (*endProcess)(int slot) = nullptr;
    // A stereo 16- or 32-bit buffer in place; the result is what
    // FXProcessBuffer returns for it (0 without the hook).
    int (*processBuffer)(int slot, const AudioBuffer& buffer) = nullptr;
    // After the table's fields: what a record holds beyond them, or an older
    // format stores differently.
    void (*writeRecord)(int slot, uint8_t* record) = nullptr;
    void (*readRecord)(const BlockFormat& format, int slot, const uint8_t* record) = nullptr;
};
extern const EffectHooks effectHooks;

// The framework's calls into the effect.
const char* effectDisplayName();
void effectResetSlot(int slot);    // parameters back to their defaults
void effectAcquireSlot(int slot);
void effectReleaseSlot(int slot);
void effectShutDown();
void effectRateChanged();
void effectBeginProcess(int slot);
void effectEndProcess(int slot);
int effectProcessBuffer(int slot, const AudioBuffer& buffer);
// The accepted block formats, current (written) format first.
const BlockFormat* effectBlockFormats(int* count);
void effectWriteRecord(int slot, uint8_t* record);
void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record);
