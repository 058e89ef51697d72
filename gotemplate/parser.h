// The parser of the template language: turns a template text into the
// named trees of a TreeSet, or into Go's parse error.
#ifndef TPLFORGE_GOTEMPLATE_PARSER_H_
#define TPLFORGE_GOTEMPLATE_PARSER_H_

#include <string_view>

#include "base/status.h"
#include "gotemplate/node.h"

namespace gotemplate {

// How deeply parentheses may nest within one action.
inline constexpr int kMaxParenDepth = 1000;
// How deeply if, range, with and block (and else-if chains) may nest.
inline constexpr int kMaxBlockDepth = 1000;

// Parses set->text() as the template `name`, with the default delimiters
// and the built-in functions, and adds every tree it defines to `set`:
// the template `name` itself and those of {{define}} and {{block}}.
// Template calls are resolved against the complete set. On failure the
// set is unusable and the error reads "template: NAME:LINE: DESCRIPTION",
// LINE being that of the last token read.
base::Status ParseTemplates(std::string_view name, TreeSet* set);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_PARSER_H_
