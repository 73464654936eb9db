// The window, palette, bitmap and host-message side of the exports. The
// plug-ins get the real one; builds without windows get empty steps.
#pragma once

#include <cstdint>

void windowingStartUp();        // classes, palette window, palette, bitmaps, control font
void windowingShutDown();       // releases what windowingStartUp made
void hostMessagesRegister();
void setupOpen(int slot);
void setupClose();
void setupChangePalette();
