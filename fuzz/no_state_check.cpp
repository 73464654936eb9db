// For effects whose state is their parameters alone: nothing more to check.
#include "fuzzhost.h"

bool effectStateSound(int, std::string*) { return true; }
void effectStateForget() {}
