/*
 * Registers the shared message names and sends them to the host window as WM_COMMAND;
 * hostMessagesRegister must run first, since until then every identifier is 0.
 */
#include "hostmsg.h"

#include "fxhost.h"
#include "windowing.h"

UINT hostMessageIds[hostMessageCount];

void hostMessagesRegister()
{
    for (int i = 0; i < hostMessageCount; ++i)
        hostMessageIds[i] = RegisterWindowMessageA(hostMessageNames[i]);
}

void notifyHost(HostMessage message)
{
    // The handle is kept as 32 bits, hence the widening before the cast.
    SendMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(hostWindowCopy)), WM_COMMAND,
                 hostMessageIds[message], 0);
}

void notifyEdit()
{
    notifyHost(msgSetEDLModify);
    notifyHost(msgReCueMT);
}

void notifyEditUnlessBypassed(int16_t bypass)
{
    notifyHost(msgSetEDLModify);
    if (bypass == 0)
        notifyHost(msgReCueMT);
}
