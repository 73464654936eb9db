// The library's entry point: it only keeps the module handle, which the window
// classes, the windows and the bitmap resources are registered under.
#include <windows.h>

#include "windowresources.h"

HINSTANCE moduleHandle;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        moduleHandle = instance;
    return TRUE;
}
