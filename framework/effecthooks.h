// What one effect supplies to the framework. Every library links the
// framework with exactly one effect, which defines all of these; a hook the
// effect has no use for is empty.
#pragma once

#include <cstdint>

struct BlockFormat;

// Display name copied into FXHostInfo::effectName by FXInit.
extern const char effectDisplayName[];

void effectResetSlot(int slot);    // parameters back to their defaults
void effectAcquireSlot(int slot);  // per-slot memory, after a reservation or a received record
void effectReleaseSlot(int slot);  // frees what effectAcquireSlot took; a slot holding nothing is left alone
void effectShutDown();
void effectRateChanged();
void effectBeginProcess(int slot);
void effectEndProcess(int slot);

// Processes a stereo 16- or 32-bit buffer in place; the result is what
// FXProcessBuffer returns for it.
int effectProcessBuffer(int slot, void* buffer);

// The accepted block formats, current (written) format first.
const BlockFormat* effectBlockFormats(int* count);
void effectWriteRecord(int slot, uint8_t* record);
void effectReadRecord(const BlockFormat& format, int slot, const uint8_t* record);
