// The names of the template language's built-in functions and what each
// accepts, which the parser needs to resolve a name and the tree to hold
// it; calling them is funcs.h.
#ifndef TPLFORGE_GOTEMPLATE_BUILTIN_H_
#define TPLFORGE_GOTEMPLATE_BUILTIN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gotemplate {

enum class Builtin : uint8_t {
  kAnd,
  kCall,
  kHtml,
  kIndex,
  kSlice,
  kJs,
  kLen,
  kNot,
  kOr,
  kPrint,
  kPrintf,
  kPrintln,
  kUrlquery,
  kEq,
  kGe,
  kGt,
  kLe,
  kLt,
  kNe,
};

struct BuiltinInfo {
  std::string_view name;
  size_t min_args;     // fixed parameters (the count when !variadic)
  bool variadic;       // takes any number of arguments after min_args
  bool string_first;   // the first parameter is a Go string (printf)
};

// The built-in called `name`, or nullopt when the language has none.
std::optional<Builtin> LookupBuiltin(std::string_view name);

const BuiltinInfo& GetBuiltinInfo(Builtin f);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_BUILTIN_H_
