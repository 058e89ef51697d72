/*
 * Raises the exception that ends a run and formats it for printing. FatalStop records the stack
 * before it throws, because unwinding removes the very frames the trace is to show.
 */
#include "fatal.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <stdlib.h>

#include <memory>

namespace tplforge {
namespace {

// In a deeper stack the outermost calls are left out.
constexpr int kMaxFrames = 64;

// backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]"; demangle the
// function name where there is one.
std::string DescribeFrame(const char* symbol) {
  std::string s = symbol;
  size_t open = s.find('(');
  size_t plus = s.find('+', open == std::string::npos ? 0 : open);
  // A frame without a name looks like "app(+0x1f)", with the plus right after the parenthesis, and
  // is returned unchanged.
  if (open == std::string::npos || plus == std::string::npos ||
      plus == open + 1) {
    return s;
  }
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), free);
  // Names that are not mangled C++, such as main, fail to demangle and keep their raw line.
  if (status != 0 || !name) return s;
  size_t close = s.find(')', plus);
  if (close == std::string::npos) close = s.size();
  // For example, "app(_Z1fv+0x1f) [0x1]" becomes "f()" and, on an indented second line,
  // "app+0x1f".
  return std::string(name.get()) + "\n\t" + s.substr(0, open) +
         s.substr(plus, close - plus);
}

std::string CaptureTrace() {
  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(
      backtrace_symbols(frames, n), free);
  std::string trace = "calls in progress:\n";
  // Frame 0 is CaptureTrace and frame 1 FatalStop itself.
  for (int i = 2; i < n; ++i) {
    trace += symbols ? DescribeFrame(symbols.get()[i]) : std::string("?");
    trace += '\n';
  }
  return trace;
}

}  // namespace

void FatalStop(std::string message) {
  throw FatalStopError{std::move(message), CaptureTrace()};
}

std::string FormatFatalStop(const FatalStopError& stop) {
  return "panic: " + stop.message + "\n\n" + stop.trace;
}

}  // namespace tplforge
