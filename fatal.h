// The fatal stop of a generation run.
//
// A failing step calls FatalStop with its message. The call never returns:
// it records the calls in progress and unwinds to the entry point, so that
// every operation on the way releases what it holds (an open destination
// file is closed with what was written to it). The entry point then prints
// "panic: " + message, an empty line and the recorded trace on standard
// error, and ends the process with status 2. Nothing else catches it.
//
// The trace has one line for each call, innermost first, inlined calls
// included: the function's qualified name, and " at FILE:LINE" when the
// executable has line tables. A frame whose function has no name in the
// symbol tables (a stripped executable) reads "?".
#ifndef TPLFORGE_FATAL_H_
#define TPLFORGE_FATAL_H_

#include <string>
#include <string_view>

namespace tplforge {

// What unwinds to the entry point. Only main catches it.
struct FatalStopError {
  std::string message;
  std::string trace;  // the calls in progress when the stop was raised
};

[[noreturn]] void FatalStop(std::string message);

// Prints the stop as the user sees it: "panic: MESSAGE\n\n" then the trace.
std::string FormatFatalStop(const FatalStopError& stop);

// The name that a trace line shows for a function, from the demangler's
// text of its symbol: the qualified name without the parameter list, the
// qualifiers after it, ABI tags, clone suffixes and a template's return
// type ("std::string tplforge::Render<int>(int) const" gives
// "tplforge::Render<int>"). A text that is no function's signature comes
// back unchanged.
std::string FunctionName(std::string_view demangled);

}  // namespace tplforge

#endif  // TPLFORGE_FATAL_H_
