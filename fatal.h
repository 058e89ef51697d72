// The fatal stop of a generation run.
//
// A failing step calls FatalStop with its message. The call never returns:
// it records the calls in progress and unwinds to the entry point, so that
// every operation on the way releases what it holds (an open destination
// file is closed with what was written to it). The entry point then prints
// "panic: " + message, an empty line and the recorded trace on standard
// error, and ends the process with status 2. Nothing else catches it.
#ifndef TPLFORGE_FATAL_H_
#define TPLFORGE_FATAL_H_

#include <string>

namespace tplforge {

// What unwinds to the entry point. Only main catches it.
struct FatalStopError {
  std::string message;
  std::string trace;  // the calls in progress when the stop was raised
};

[[noreturn]] void FatalStop(std::string message);

// Prints the stop as the user sees it: "panic: MESSAGE\n\n" then the trace.
std::string FormatFatalStop(const FatalStopError& stop);

}  // namespace tplforge

#endif  // TPLFORGE_FATAL_H_
