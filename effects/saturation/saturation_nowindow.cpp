// Builds without windows: no panel, no meters to drive.
#include "saturation_panel.h"

void panelMetersStart() {}
bool panelMetersStop() { return false; }
