// Go's conversions of numbers and strings to text, as package strconv makes
// them and package fmt builds on: floating-point layouts. Quoting is
// base/quote.h.
#ifndef TPLFORGE_GOTEMPLATE_STRCONV_H_
#define TPLFORGE_GOTEMPLATE_STRCONV_H_

#include <string>
#include <string_view>

namespace gotemplate {

// Appends v in the layout `fmt` with precision `prec`, as Go's
// strconv.AppendFloat(dst, v, fmt, prec, 64) does:
//  'e', 'E', 'f': prec digits after the point (prec >= 0 required);
//  'g', 'G': prec significant digits, or the shortest that reads back to v
//            when prec < 0, with Go's choice between the 'e' and 'f' forms;
//  'x', 'X': hexadecimal mantissa and binary exponent ("0x1.8p+00"), prec
//            hexadecimal digits or the shortest when prec < 0;
//  'b': decimal mantissa and binary exponent ("6755399441055744p-52").
// Infinities are "+Inf" and "-Inf", NaN is "NaN". The digits are exact
// (correctly rounded, half to even on the exact binary value) for any
// precision; memory is proportional to the text appended.
void AppendGoFloat(std::string* out, double v, char fmt, int prec);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_STRCONV_H_
