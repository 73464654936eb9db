// What a run does when its plug-in crashes, breaks the calling convention or
// does not come back from a call when the user presses Ctrl-C: one line that
// names the plug-in, the call and what happened, the outputs settled by a
// clean-up prepared before processing started (it uses no heap, which the
// plug-in may have wrecked), and the process ended with an exit code of its
// own. No debugger and no dialog wait for a user.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace fxrack {

// Takes over unhandled exceptions and calling-convention faults of the whole
// process; `crashCode` and `interruptCode` are the exit codes used.
void guardPluginRuns(int crashCode, int interruptCode);

// A library's own C runtime can end the process inside a call: a C++
// exception nothing catches runs the library's terminate handler, which
// writes the exception to the console and calls abort(); a library may call
// exit(). A library built with GCC links its C++ runtime statically but uses
// the system's msvcrt, as fxrack does, so both reach fxrack's handlers.
// `call` is the export in progress on the ending thread, `module` the
// plug-in's file name, `cause` what ended it ("a C++ exception: bad index").
// The handler ends the process.
using RuntimeEndHandler = void (*)(const char* module, const char* call, const char* cause);
void catchRuntimeEnds(RuntimeEndHandler handler);

// Keeps the last few KiB that `module` writes to the standard output or
// error through msvcrt, from which a terminate handler's text is read.
void keepConsoleTextOf(HMODULE module);

// What a C++ exception raised as an SEH exception (by an MSVC-built library)
// says, "a C++ exception: TEXT", into `text`; false when `record` is none.
bool describeCppException(const EXCEPTION_RECORD& record, char* text, size_t room);

// Added to the crash or interrupt line, e.g. "OUT.wav is left as it was".
void setOutcomeNote(const std::string& note);

// A clean-up that uses only system calls and memory prepared before: it
// settles the outputs and writes what it did into `note` (replacing the
// outcome note). Run at most once, from the crash or interrupt path.
using HastyFinish = void (*)(char* note, size_t room);
void setHastyFinish(HastyFinish finish);

// Ctrl-C in a command that does not watch for it (see watchInterrupts): the
// outputs settled as after a crash, "interrupted", and the interrupt's exit
// code, at once.
[[noreturn]] void endInterrupted();

// Ctrl-C: when a plug-in call is still running a second after the user asked
// to stop, the process finishes in haste and ends. Returns when the program
// is stopping by itself.
void stopUnlessPluginStuck();

}  // namespace fxrack
