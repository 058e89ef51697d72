// Reading the literals of the template language as Go reads them: numbers
// (strconv.ParseInt/ParseUint/ParseFloat with base prefixes and
// underscores), character constants and quoted strings (strconv.Unquote).
#ifndef TPLFORGE_GOTEMPLATE_LITERAL_H_
#define TPLFORGE_GOTEMPLATE_LITERAL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "gotemplate/value.h"

namespace gotemplate {

// A number as the parser reads it: every interpretation that fits.
struct NumberLiteral {
  bool is_int = false, is_uint = false, is_float = false, is_complex = false;
  int64_t int_value = 0;
  uint64_t uint_value = 0;
  double float_value = 0;
  double real = 0, imag = 0;
};

enum class NumberForm { kNumber, kCharConstant, kComplex };

// Reads the text of a number token. A complex token (kComplex, "1+2i")
// is split as fmt.Sscan splits one and each half read by ParseFloat.
// Errors are Go's descriptions: "illegal number syntax: \"0x\"",
// "integer overflow: \"09\"", "malformed character constant: 'ab'",
// "invalid syntax", "syntax error scanning complex number",
// "strconv.ParseFloat: parsing \"1e400\": value out of range".
base::StatusOr<NumberLiteral> ParseNumberLiteral(std::string_view text,
                                                 NumberForm form);

// The value that a number literal takes when used, as Go's default types
// give it: complex128, float64 (a decimal point or exponent, not a hex
// integer nor a character), else int. Nullopt when the number is an
// integer beyond int's range ("... overflows int" at execution).
std::optional<Value> IdealConstant(std::string_view text,
                                   const NumberLiteral& n);

// strconv.Unquote of a "..." or `...` token text; the error is
// "invalid syntax".
base::StatusOr<std::string> UnquoteString(std::string_view quoted);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_LITERAL_H_
