// The executor: runs a parsed template with a data value, writing the
// output to a sink as it is produced.
#ifndef TPLFORGE_GOTEMPLATE_EXEC_H_
#define TPLFORGE_GOTEMPLATE_EXEC_H_

#include <string_view>

#include "base/output.h"
#include "base/status.h"
#include "gotemplate/node.h"
#include "gotemplate/value.h"

namespace gotemplate {

// How deeply {{template}} calls may nest, as in Go; the call beyond it
// fails with "exceeded maximum template depth (100000)". Calls do not
// recurse on the machine stack, so the bound costs memory only.
inline constexpr int kMaxExecDepth = 100000;

// Executes `tree`, one of `set`'s trees, with `data` as dot and as $.
// `parse_name` is the name the set was parsed under; error locations
// read "PARSE_NAME:LINE:COL". On failure the output produced so far has
// been written and the error has one of the forms
// "template: LOC: executing \"NAME\" at <ELEMENT>: DESCRIPTION" and
// "template: NAME: DESCRIPTION", ELEMENT cut to 20 characters plus "...".
base::Status ExecuteTree(const TreeSet& set, std::string_view parse_name,
                         const Tree& tree, const Value& data,
                         base::Output& out);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_EXEC_H_
