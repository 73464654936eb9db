// fxrack plot: a picture of what a setting does, measured through the plug-in.
#pragma once

int runPlot(int argc, char** argv);
