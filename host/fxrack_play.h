// fxrack play: the host while it plays, with the plug-in's setup window open.
#pragma once

int runPlay(int argc, char** argv);
