// What processing asks of the saturation panel's meters. The plug-in's window
// side does it; builds without windows have no panel, and these do nothing.
#pragma once

// With a panel open: starts its meter tick and its peak-hold tick.
void panelMetersStart();
// With a panel open: stops both ticks and blanks its meter; returns whether
// a panel was open.
bool panelMetersStop();
