// The built-in functions of the template language, looked up by name once
// at parse time (builtin.h) and called by the executor.
//
// Division of work with the executor, as Go's text/template does it:
//  - The executor checks the argument count first, with CheckArgCount,
//    and reports its failure at the function's name ("<len>").
//  - The executor evaluates the arguments. The only typed parameter is
//    printf's first, a string (BuiltinInfo::string_first); the executor
//    reports a wrong argument there at the argument itself, with Go's
//    messages: "expected string; found 3" for a constant, "wrong type for
//    value; expected string; got bool" for a computed value, "cannot
//    assign nil to string" for nil. Every other parameter takes any value.
//  - `and` and `or` are evaluated by the executor itself, lazily, from
//    left to right: each argument is evaluated in turn and the first one
//    that decides (IsTrue false for `and`, true for `or`) is the result,
//    else the last one. CallBuiltin given all the arguments of an `and`
//    or `or` returns the same deciding value, for callers that have them.
//  - CallBuiltin runs the function on the evaluated arguments. Its error
//    is the whole description as Go reports it, already prefixed with
//    "error calling NAME: " (e.g. "error calling index: index out of
//    range: 5"); the executor puts it after "template: LOC: executing
//    \"T\" at <CALL>: ", CALL being the whole command.
//
// Nil and invalid: at this boundary the untyped nil and the invalid value
// (no value) are the same thing, as they are in Go.
#ifndef TPLFORGE_GOTEMPLATE_FUNCS_H_
#define TPLFORGE_GOTEMPLATE_FUNCS_H_

#include <cstddef>
#include <span>

#include "base/status.h"
#include "gotemplate/builtin.h"
#include "gotemplate/value.h"

namespace gotemplate {

// Ok when `f` accepts `n` arguments; otherwise Go's description, "wrong
// number of args for len: want 1 got 2" or "wrong number of args for
// index: want at least 1 got 0".
base::Status CheckArgCount(Builtin f, size_t n);

// Calls `f` with the evaluated arguments and returns its result: bool for
// not/eq/ne/lt/le/gt/ge, int for len, uint8 for index of a string, string
// for slice of a string and the printing and escaping functions.
// REQUIRES: CheckArgCount(f, args.size()).ok(); for printf, args[0] is a
// string.
base::StatusOr<Value> CallBuiltin(Builtin f, std::span<const Value> args);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_FUNCS_H_
