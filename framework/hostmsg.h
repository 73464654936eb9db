// The seven messages a plug-in shares with the host by name, and the
// notifications it sends with them: WM_COMMAND to the host window, wParam the
// registered identifier, lParam 0, sent synchronously.
#pragma once

#include <windows.h>

#include <cstdint>

// In registration order; the identifiers are indexed by these.
enum HostMessage {
    msgGetData,         // never sent
    msgReCueMT,
    msgSetMTSamplePos,  // never sent
    msgSetMTFramePos,   // never sent
    msgToggleMTPlay,
    msgToggleAccel,
    msgSetEDLModify,
    hostMessageCount
};

extern const char* const hostMessageNames[hostMessageCount];
extern UINT hostMessageIds[hostMessageCount];  // 0 where registration failed

void notifyHost(HostMessage message);

// A parameter edited through the setup window: the project changed, and
// audio processed ahead must be processed again.
void notifyEdit();
// The saturation panel's rule: a bypassed slot sounds the same after the
// edit, so only the change is reported.
void notifyEditUnlessBypassed(int16_t bypass);
