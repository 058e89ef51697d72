// The parser of the template language: turns a template text into the
// named trees of a TreeSet, or into Go's parse error.
#ifndef TPLFORGE_GOTEMPLATE_PARSER_H_
#define TPLFORGE_GOTEMPLATE_PARSER_H_

#include <string_view>

#include "base/status.h"
#include "gotemplate/deep_stack.h"
#include "gotemplate/node.h"

namespace gotemplate {

// Parses set->text() as the template `name`, with the default delimiters
// and the built-in functions, and adds every tree it defines to `set`:
// the template `name` itself and those of {{define}} and {{block}}.
// Template calls are resolved against the complete set. On failure the
// set is unusable and the error reads "template: NAME:LINE: DESCRIPTION",
// LINE being that of the last token read. Nesting deeper than
// kMaxNestingDepth fails with "max expression depth exceeded"; nesting
// that is deep but within the bound is parsed on a thread of its own
// (deep_stack.h), so the caller's stack need only be modest.
base::Status ParseTemplates(std::string_view name, TreeSet* set);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_PARSER_H_
