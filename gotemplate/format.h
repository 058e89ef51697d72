// Printing values as Go's fmt package prints them: the text of an action,
// print, println and printf.
//
// Every function appends to `out` and never clears it, so that a caller
// can reuse one buffer across many calls without allocating. Numbers are
// formatted with std::to_chars, independent of the locale.
#ifndef TPLFORGE_GOTEMPLATE_FORMAT_H_
#define TPLFORGE_GOTEMPLATE_FORMAT_H_

#include <span>
#include <string>
#include <string_view>

#include "gotemplate/value.h"

namespace gotemplate {

// Go's bound on printf's widths, precisions and argument indexes. One taken
// from an argument ('*') beyond +-kFormatNumberLimit reads as
// "%!(BADWIDTH)" or "%!(BADPREC)"; a literal one is read only while its
// value has not yet passed the limit, and a longer one consumes the rest
// of the format ("%!(NOVERB)"). So no field is much wider than ten times
// the limit, and the output of a format stays proportional to its length.
inline constexpr int kFormatNumberLimit = 1000000;

// The value of an action, as text/template prints it: fmt's %v, except
// that the invalid value and nil print "<no value>". A string appends its
// bytes unchanged; callers that write strings straight to an output need
// not come here.
void AppendValue(std::string* out, const Value& v);

// fmt.Sprint: operands with %v, a space between two operands when neither
// is a string; nil and the invalid value print "<nil>".
void AppendSprint(std::string* out, std::span<const Value> args);

// fmt.Sprintln: operands with %v, always a space between them, then "\n".
void AppendSprintln(std::string* out, std::span<const Value> args);

// fmt.Sprintf, with Go's verbs, flags, width, precision, '*', argument
// indexes "%[n]" and its in-line error forms ("%!d(string=hi)",
// "%!s(MISSING)", "%!(EXTRA int=3)", "%!(NOVERB)", "%!(BADWIDTH)",
// "%!(BADPREC)", "%!(BADINDEX)"). Never fails.
void AppendSprintf(std::string* out, std::string_view format,
                   std::span<const Value> args);

// Conveniences returning a new string.
std::string Sprint(std::span<const Value> args);
std::string Sprintln(std::span<const Value> args);
std::string Sprintf(std::string_view format, std::span<const Value> args);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_FORMAT_H_
