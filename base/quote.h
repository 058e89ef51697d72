// Quoting text the way Go's strconv.Quote and %q do, for messages that
// show a user's value between double quotes, and for the template engine;
// and naming a character the way %U and %#U do.
#ifndef TPLFORGE_BASE_QUOTE_H_
#define TPLFORGE_BASE_QUOTE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// `s` between double quotes: a backslash before each double quote and
// backslash; \a \b \f \n \r \t \v; \xNN for other control characters
// and for bytes that are not valid UTF-8; \uNNNN or \UNNNNNNNN for
// characters that are not printable. Printable UTF-8 stays as it is.
std::string Quote(std::string_view s);

// Appends s as a Go quoted string: strconv.Quote, or strconv.QuoteToASCII
// when ascii_only. Invalid UTF-8 bytes become \xNN.
void AppendQuoted(std::string* out, std::string_view s, bool ascii_only);

// Appends r as a Go quoted character: strconv.QuoteRune, or
// QuoteRuneToASCII when ascii_only. Invalid runes print as U+FFFD.
void AppendQuotedRune(std::string* out, char32_t r, bool ascii_only);

// strconv.CanBackquote: s can be written as a raw string literal.
bool CanBackquote(std::string_view s);

// Appends `u` as Go's %U shows it: "U+" and upper-case hexadecimal digits,
// at least `min_digits` of them ("U+0041"). With `with_char`, as %#U, the
// character follows in single quotes when it is a printable one
// ("U+0041 'A'"; "U+000A" stays as it is).
void AppendUnicodeNotation(std::string* out, uint64_t u, int min_digits,
                           bool with_char);

}  // namespace base

#endif  // TPLFORGE_BASE_QUOTE_H_
