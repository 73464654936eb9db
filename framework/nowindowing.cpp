// Window steps for builds that have no windows: each does nothing.
#include "windowing.h"

void windowingStartUp() {}
void windowingShutDown() {}
void hostMessagesRegister() {}
void setupOpen(int) {}
void setupClose() {}
void setupChangePalette() {}
