// The table of the built-ins, in the order of the Builtin enum.
#include "gotemplate/builtin.h"

#include <iterator>

namespace gotemplate {
namespace {

// Ties each name to its enumerator by position: LookupBuiltin turns a matching index into a
// Builtin, and GetBuiltinInfo turns a Builtin back into an index, so a new built-in goes at the
// same place in both lists.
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
// Stops the build when the counts differ; two swapped entries would still pass.
static_assert(std::size(kInfos) == static_cast<size_t>(Builtin::kNe) + 1);

}  // namespace

std::optional<Builtin> LookupBuiltin(std::string_view name) {
  for (size_t i = 0; i < std::size(kInfos); ++i) {
    if (kInfos[i].name == name) return static_cast<Builtin>(i);
  }
  return std::nullopt;
}

const BuiltinInfo& GetBuiltinInfo(Builtin f) {
  // There is no range check, so f must be a declared enumerator.
  return kInfos[static_cast<size_t>(f)];
}

}  // namespace gotemplate
