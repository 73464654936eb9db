// fxrack's window commands: a picture of a plug-in's setup window, and an
// interactive host window around it.
#pragma once

int runShot(int argc, char** argv);
int runGui(int argc, char** argv);
