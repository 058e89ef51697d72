#include "fatal.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <vector>

namespace tplforge {
namespace {

// In a deeper stack the outermost calls are left out.
constexpr int kMaxFrames = 64;

// libbacktrace reports what it cannot read (a stripped executable has no
// line tables); the frames then show what the symbol tables give.
void IgnoreError(void*, const char*, int) {}

// Made on the first fatal stop only: reading the executable's debug
// information is no cost that a normal run should pay. libbacktrace keeps
// the state for the life of the process.
backtrace_state* State() {
  static backtrace_state* state =
      backtrace_create_state(nullptr, /*threaded=*/0, IgnoreError, nullptr);
  return state;
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// The index of the return type's end: the last space outside brackets
// before the function's own name, or npos. Templates of functions are the
// only names that the demangler prints with a return type.
size_t ReturnTypeEnd(std::string_view s) {
  size_t space = std::string_view::npos;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 8, "operator") == 0 && (i == 0 || !IsIdentifierChar(s[i - 1]))) {
      if (depth == 0) break;  // the name itself has begun
      i += 8;
      while (i < s.size() && std::string_view("<>=!+-*/%^&|~").find(s[i]) !=
                                 std::string_view::npos) {
        ++i;
      }
      --i;
      continue;
    }
    switch (s[i]) {
      case '<': case '(': case '[': case '{': ++depth; break;
      case '>': case ')': case ']': case '}':
        if (--depth < 0) return std::string_view::npos;
        break;
      case ' ':
        if (depth == 0) space = i;
        break;
    }
  }
  return depth == 0 ? space : std::string_view::npos;
}

}  // namespace

std::string FunctionName(std::string_view demangled) {
  std::string_view s = demangled;
  for (bool again = true; again;) {
    again = false;
    if (s.ends_with("]")) {
      size_t open = s.rfind(" [clone ");
      if (open != std::string_view::npos) {
        s = s.substr(0, open);
        again = true;
        continue;
      }
    }
    for (std::string_view q : {" const", " volatile", " &&", " &", " noexcept"}) {
      if (s.ends_with(q)) {
        s.remove_suffix(q.size());
        again = true;
      }
    }
  }
  if (s.ends_with(")")) {
    int depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
      if (s[i] == ')') {
        ++depth;
      } else if (s[i] == '(' && --depth == 0) {
        s = s.substr(0, i);
        break;
      }
    }
    if (depth != 0) return std::string(demangled);  // not a parameter list
  }
  while (s.ends_with("]")) {
    size_t tag = s.rfind("[abi:");
    if (tag == std::string_view::npos) break;
    s = s.substr(0, tag);
  }
  size_t space = ReturnTypeEnd(s);
  if (space != std::string_view::npos) s = s.substr(space + 1);
  return s.empty() ? std::string(demangled) : std::string(s);
}

namespace {

std::string Demangle(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), free);
  return status == 0 && name ? FunctionName(name.get()) : std::string(symbol);
}

// The trace's lines, one a frame.
using Frames = std::vector<std::string>;

int AddPc(void* data, uintptr_t pc) {
  auto* pcs = static_cast<std::vector<uintptr_t>*>(data);
  pcs->push_back(pc);
  return pcs->size() < kMaxFrames ? 0 : 1;
}

// One call for every function at the address, an inlined one first.
int AddSourceFrame(void* data, uintptr_t, const char* file, int line,
                   const char* function) {
  if (function == nullptr) return 0;
  std::string text = Demangle(function);
  if (file != nullptr && line > 0) {
    text += " at " + std::string(file) + ":" + std::to_string(line);
  }
  static_cast<Frames*>(data)->push_back(std::move(text));
  return 0;
}

void AddSymbolFrame(void* data, uintptr_t, const char* symbol, uintptr_t,
                    uintptr_t) {
  static_cast<Frames*>(data)->push_back(symbol ? Demangle(symbol) : "?");
}

// Kept out of line so that the frames to drop are exactly this function
// and FatalStop.
[[gnu::noinline]] std::string CaptureTrace() {
  backtrace_state* state = State();
  if (state == nullptr) return "";
  std::vector<uintptr_t> pcs;
  pcs.reserve(kMaxFrames);
  backtrace_simple(state, /*skip=*/2, AddPc, IgnoreError, &pcs);
  Frames frames;
  for (uintptr_t pc : pcs) {
    size_t before = frames.size();
    backtrace_pcinfo(state, pc, AddSourceFrame, IgnoreError, &frames);
    if (frames.size() == before) {
      backtrace_syminfo(state, pc, AddSymbolFrame, IgnoreError, &frames);
    }
    if (frames.size() == before) frames.push_back("?");
    // What calls main is the C library's start-up.
    if (frames.size() > before &&
        (frames.back() == "main" || frames.back().starts_with("main at "))) {
      break;
    }
  }
  std::string trace;
  for (const std::string& line : frames) trace += line + '\n';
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
