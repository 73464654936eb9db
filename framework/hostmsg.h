// The notifications a plug-in sends the host: WM_COMMAND to the host window,
// wParam the registered identifier of a host message, lParam 0, sent
// synchronously.
#pragma once

#include <windows.h>

#include <cstdint>

#include "hostmsgnames.h"

extern UINT hostMessageIds[hostMessageCount];  // 0 where registration failed

void notifyHost(HostMessage message);

// A parameter edited through the setup window: the project changed, and
// audio processed ahead must be processed again.
void notifyEdit();
// The saturation panel's rule: a bypassed slot sounds the same after the
// edit, so only the change is reported.
void notifyEditUnlessBypassed(int16_t bypass);
