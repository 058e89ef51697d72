// Room on the machine stack for deeply nested templates.
//
// The parser and the evaluation of expressions recurse once per level of
// nesting, which the template text controls up to kMaxNestingDepth. The
// caller's stack may be small (a thread's, or a low `ulimit -s`), so work
// that nests deeper than a shallow budget is run again, from the start,
// on a thread of its own whose stack is sized for the bound. Templates
// that nest shallowly, which are nearly all, never start a thread.
#ifndef TPLFORGE_GOTEMPLATE_DEEP_STACK_H_
#define TPLFORGE_GOTEMPLATE_DEEP_STACK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/status.h"

namespace gotemplate {

// How deeply parentheses and control structures (if, range, with, block,
// and else-if chains) may nest in one template, counted together.
inline constexpr int kMaxNestingDepth = 10000;

// Bytes of the caller's stack that nesting may use before the work moves
// to a thread of its own.
inline constexpr size_t kShallowStackBudget = 64 * 1024;

// The current frame's address, for measuring stack use.
// REQUIRES: called from a function that is not inlined into its caller,
// or the mark is the caller's frame (which only errs on the safe side).
inline uintptr_t StackMark() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Bytes of stack between two marks of the same thread, whichever way the
// stack grows.
inline size_t StackDistance(uintptr_t a, uintptr_t b) {
  return a > b ? a - b : b - a;
}

// Runs `fn` on a new thread whose stack can hold kMaxNestingDepth levels
// of the parser's or the executor's recursion, and waits for it to end. fn
// is given the bytes of that stack it may use beyond a mark (StackMark) it
// takes itself. An exception that fn throws is thrown again here. When no
// thread can be started, fn is not run and the error reads
// "template: NAME: cannot start a thread for deep nesting: REASON", NAME
// being `name`, the template's.
base::Status RunOnDeepStack(std::string_view name,
                            const std::function<void(size_t)>& fn);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_DEEP_STACK_H_
