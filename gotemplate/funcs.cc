// The built-in functions. This file's external interface is funcs.h.
#include "gotemplate/funcs.h"

namespace gotemplate {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"and", 1, true, false},      {"call", 1, true, false},
    {"html", 0, true, false},     {"index", 1, true, false},
    {"slice", 1, true, false},    {"js", 0, true, false},
    {"len", 1, false, false},     {"not", 1, false, false},
    {"or", 1, true, false},       {"print", 0, true, false},
    {"printf", 1, true, true},    {"println", 0, true, false},
    {"urlquery", 0, true, false}, {"eq", 1, true, false},
    {"ge", 2, false, false},      {"gt", 2, false, false},
    {"le", 2, false, false},      {"lt", 2, false, false},
    {"ne", 2, false, false},
};

}  // namespace

std::optional<Builtin> LookupBuiltin(std::string_view name) {
  for (size_t i = 0; i < std::size(kInfos); ++i) {
    if (kInfos[i].name == name) return static_cast<Builtin>(i);
  }
  return std::nullopt;
}

const BuiltinInfo& GetBuiltinInfo(Builtin f) {
  return kInfos[static_cast<size_t>(f)];
}

base::Status CheckArgCount(Builtin f, size_t n) {
  const BuiltinInfo& info = GetBuiltinInfo(f);
  if (info.variadic ? n >= info.min_args : n == info.min_args) {
    return base::Status();
  }
  return base::Status::Error(
      "wrong number of args for " + std::string(info.name) + ": want " +
      (info.variadic ? "at least " : "") + std::to_string(info.min_args) +
      " got " + std::to_string(n));
}

base::StatusOr<Value> CallBuiltin(Builtin f, std::span<const Value>) {
  return base::Status::Error("error calling " +
                             std::string(GetBuiltinInfo(f).name) +
                             ": not implemented");
}

}  // namespace gotemplate
