// Go's rules for reading literals, reimplemented: the parser must accept
// and reject exactly the numbers Go does, with Go's messages, and give
// each constant Go's default type.
#include "gotemplate/literal.h"

#include <charconv>
#include <limits>

#include "base/hex.h"
#include "base/quote.h"
#include "base/text.h"
#include "base/utf8.h"

namespace gotemplate {
namespace {

using base::AsciiLower;

// Turns the source text of number, character and string constants into values. ParseNumberLiteral
// tries one text as int, uint, float or complex and records every reading that fits in a
// NumberLiteral; IdealConstant then picks a single default type from that record and the same
// text, so the two must be passed together. UnquoteString handles strings and shares UnquoteChar
// with character constants. ParseUint0, ParseInt0 and ParseFloat write their result only on
// success, and nothing is kept between calls.
bool IsDec(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return base::HexDigitValue(c) >= 0; }

// Underscores may only separate digits, or follow a base prefix.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (AsciiLower(s[1]) == 'b' || AsciiLower(s[1]) == 'o' ||
       AsciiLower(s[1]) == 'x')) {
    // The prefix counts as a digit, so an underscore may follow it, as in 0x_1F.
    i = 2;
    saw = '0';
    hex = AsciiLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (IsDec(s[i]) || (hex && IsHex(s[i]))) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      // Refuses an underscore at the start, after another underscore, or after a point or exponent
      // letter: _1, 1__0 and 1._5 all fail.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    // An underscore right before something that is no digit fails too, as in 1_.5; the final
    // return does the same for one at the end.
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// strconv.ParseUint(s, 0, 64).
bool ParseUint0(std::string_view s, uint64_t* out) {
  if (s.empty()) return false;
  const std::string_view s0 = s;
  unsigned base = 10;
  // A leading 0 chooses the base. The size tests ask for something after the prefix, so a bare 0x
  // is taken as octal, where x is no digit, and fails.
  if (s[0] == '0') {
    if (s.size() >= 3 && AsciiLower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else if (s.size() >= 3 && AsciiLower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && AsciiLower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else {
      // For a lone 0 the rest is empty, the loop does not run and the result is 0. 017 gives 15.
      base = 8, s.remove_prefix(1);
    }
  }
  uint64_t n = 0;
  bool underscores = false;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (IsDec(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') {
      // Any letter gets a value from 10 to 35; the test against the base then refuses those too
      // large for it, such as g in hexadecimal.
      d = static_cast<unsigned>(AsciiLower(c) - 'a' + 10);
    } else {
      return false;
    }
    if (d >= base) return false;
    // Tests for overflow before it can happen. In base 10 with n at 1844674407370955161, a digit 5
    // still fits and gives the largest uint64, while for 6 the limit drops to 1844674407370955160
    // and the number is refused.
    if (n > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    n = n * base + d;
  }
  // The loop skipped the underscores, so their places are judged on the whole text, prefix
  // included.
  if (underscores && !UnderscoreOK(s0)) return false;
  *out = n;
  return true;
}

// strconv.ParseInt(s, 0, 64).
bool ParseInt0(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  bool neg = s[0] == '-';
  // ParseUint0 accepts no sign, so one is removed here and a second one makes the parse fail.
  if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
  uint64_t u;
  if (!ParseUint0(s, &u)) return false;
  constexpr uint64_t kCutoff = uint64_t{1} << 63;
  if (!neg && u >= kCutoff) return false;
  // The negative side reaches one further: -9223372036854775808 is accepted, the same digits
  // without the sign are not. The subtraction from 0 below is unsigned, so it wraps instead of
  // overflowing for that value.
  if (neg && u > kCutoff) return false;
  *out = neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return true;
}

enum class FloatResult { kOk, kSyntax, kRange };

// strconv.ParseFloat(s, 64) for the forms the lexer can produce: decimal
// and hexadecimal mantissas, exponents, underscores. Overflow is an error;
// underflow gives zero, as in Go.
FloatResult ParseFloat(std::string_view s, double* out) {
  const std::string_view s0 = s;
  bool neg = false;
  size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[0] == '-', i = 1;
  bool hex = false;
  if (s.size() - i >= 2 && s[i] == '0' && AsciiLower(s[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }
  // std::from_chars takes no leading plus, no 0x and no underscores, which is why the text is
  // rebuilt and the sign applied at the end.
  std::string clean;  // the number without sign, prefix and underscores
  bool underscores = false, digits = false, dot = false, exp = false;
  size_t dot_at = std::string::npos, first_nonzero = std::string::npos;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.' && !dot) {
      dot = true;
      dot_at = clean.size();
      clean += c;
    } else if (hex ? IsHex(c) : IsDec(c)) {
      digits = true;
      // Both recorded positions are indexes into clean, which holds the point but not the
      // underscores. They serve only to tell overflow from underflow later.
      if (c != '0' && first_nonzero == std::string::npos) {
        first_nonzero = clean.size();
      }
      clean += c;
    } else {
      break;
    }
  }
  if (!digits) return FloatResult::kSyntax;
  if (dot_at == std::string::npos) dot_at = clean.size();
  int64_t e = 0;
  if (i < s.size() && AsciiLower(s[i]) == (hex ? 'p' : 'e')) {
    clean += hex ? 'p' : 'e';
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      clean += s[i++];
    }
    bool edigits = false;
    for (; i < s.size() && (IsDec(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      edigits = true;
      clean += s[i];
      // e stops growing at a billion, so a very long exponent cannot overflow it. The conversion
      // reads its digits from clean; e only helps to judge the size.
      if (e < 1000000000) e = e * 10 + (s[i] - '0');
    }
    if (!edigits) return FloatResult::kSyntax;
    if (eneg) e = -e;
    exp = true;
  }
  // Leftover characters are an error, and a hexadecimal mantissa needs its p exponent: 0x1p4 is
  // 16, while 0x1.8 fails.
  if (i != s.size() || (hex && !exp)) return FloatResult::kSyntax;
  if (underscores && !UnderscoreOK(s0)) return FloatResult::kSyntax;
  double v = 0;
  auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v,
                           hex ? std::chars_format::hex
                               : std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: the position of the first significant digit
    // and the exponent tell which.
    int64_t int_digits = static_cast<int64_t>(dot_at) -
                         static_cast<int64_t>(first_nonzero);
    // Behind the point, the point itself takes up one position and must not count. In 0.001e-400
    // the point is at 1 and the 1 at 4, so 1 - 4 + 1 = -2, and with the exponent the magnitude is
    // -402: underflow. 12e400 gives 2 + 400 = 402: overflow.
    if (first_nonzero > dot_at) ++int_digits;
    // A hexadecimal digit is worth four bits, and the p exponent counts powers of two, so the
    // digits are scaled to match.
    int64_t magnitude = (hex ? 4 : 1) * int_digits + e;
    if (magnitude > 0) return FloatResult::kRange;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) {
    return FloatResult::kSyntax;
  }
  *out = neg ? -v : v;
  return FloatResult::kOk;
}

std::string FloatError(std::string_view part, FloatResult r) {
  return "strconv.ParseFloat: parsing " + base::Quote(part) + ": " +
         (r == FloatResult::kRange ? "value out of range" : "invalid syntax");
}

// Reads a floating-point token at the front of *s the way fmt's scanner
// does before converting it: a greedy run of what may belong to a number,
// whether or not it forms one, so that ParseFloat judges it afterwards.
// Letters of "NaN" and "Inf" are taken one by one as far as they match.
std::string_view ScanFloatToken(std::string_view* s) {
  const std::string_view in = *s;
  size_t i = 0;
  auto accept = [&](std::string_view chars) {
    if (i < in.size() && chars.find(in[i]) != std::string_view::npos) {
      ++i;
      return true;
    }
    return false;
  };
  // Cuts the token off the caller's text and returns it; both remain views of the same characters.
  auto done = [&] {
    s->remove_prefix(i);
    return in.substr(0, i);
  };
  if (accept("nN") && accept("aA") && accept("nN")) return done();
  accept("+-");
  if (accept("iI") && accept("nN") && accept("fF")) return done();
  std::string_view digits = "0123456789_";
  std::string_view exp = "eEpP";
  // If 0 is not followed by x, it has still been consumed and stays in the token, and the decimal
  // digit set applies.
  if (accept("0") && accept("xX")) {
    digits = "0123456789aAbBcCdDeEfF_";
    exp = "pP";
  }
  while (accept(digits)) {
  }
  if (accept(".")) {
    while (accept(digits)) {
    }
  }
  // The exponent letter is taken even when no digits follow; ParseFloat then refuses the token.
  if (accept(exp)) {
    accept("+-");
    while (accept("0123456789_")) {
    }
  }
  return done();
}

// Splits a complex literal into its real and signed imaginary texts as
// fmt.Sscan does when it reads a complex128: a float token, a sign, a
// float token, "i". False for Go's "syntax error scanning complex number".
bool ScanComplexTokens(std::string_view text, std::string_view* re,
                       std::string_view* im) {
  std::string_view rest = text;
  *re = ScanFloatToken(&rest);
  if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return false;
  // The imaginary text begins at its sign, which is kept. For 1+2i, re is "1", im_start is 1, the
  // second scan takes "2", and im becomes the two characters "+2", with "i" left over.
  const size_t im_start = text.size() - rest.size();
  rest.remove_prefix(1);
  ScanFloatToken(&rest);
  *im = text.substr(im_start, text.size() - rest.size() - im_start);
  return rest.starts_with('i');
}

// The upper bounds are exclusive: 2^63 is an exact double but one more than the largest int64.
// This test must come before the cast, which is undefined for a value out of range.
bool FitsInt64(double f) { return f >= -0x1p63 && f < 0x1p63; }
bool FitsUint64(double f) { return f >= 0 && f < 0x1p64; }

// strconv.UnquoteChar: the first character of `s` (an escape or a
// character) and the rest. False on a syntax error.
bool UnquoteChar(std::string_view* s, char quote, uint32_t* value,
                 bool* multibyte) {
  // *s must not be empty, since its first byte is read at once.
  std::string_view in = *s;
  unsigned char c = static_cast<unsigned char>(in[0]);
  *multibyte = false;
  // A bare quote is never a character of the literal, which also rejects the empty constant ''.
  if (c == static_cast<unsigned char>(quote)) return false;
  if (c >= 0x80) {
    // One UTF-8 character; a bad byte reads as U+FFFD.
    const base::DecodedRune d = base::DecodeRune(in, 0);
    *value = d.rune;
    *multibyte = true;
    s->remove_prefix(d.width);
    return true;
  }
  if (c != '\\') {
    *value = c;
    s->remove_prefix(1);
    return true;
  }
  if (in.size() <= 1) return false;
  char e = in[1];
  // Only the local view moves on; *s is updated at the end, so a bad escape leaves the caller's
  // text where it was.
  in.remove_prefix(2);
  switch (e) {
    case 'a': *value = '\a'; break;
    case 'b': *value = '\b'; break;
    case 'f': *value = '\f'; break;
    case 'n': *value = '\n'; break;
    case 'r': *value = '\r'; break;
    case 't': *value = '\t'; break;
    case 'v': *value = '\v'; break;
    case 'x':
    case 'u':
    case 'U': {
      size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (in.size() < n) return false;
      uint32_t v = 0;
      for (size_t i = 0; i < n; ++i) {
        const int digit = base::HexDigitValue(in[i]);
        if (digit < 0) return false;
        v = v * 16 + static_cast<uint32_t>(digit);
      }
      in.remove_prefix(n);
      if (e != 'x') {
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        *multibyte = true;
      }
      *value = v;
      break;
    }
    case '0': case '1': case '2': case '3':
    case '4': case '5': case '6': case '7': {
      uint32_t v = static_cast<uint32_t>(e - '0');
      // An octal escape has exactly three digits and names a byte: \377 is 255, while \400 would
      // be 256 and fails the test below.
      if (in.size() < 2) return false;
      for (size_t i = 0; i < 2; ++i) {
        if (in[i] < '0' || in[i] > '7') return false;
        v = v * 8 + static_cast<uint32_t>(in[i] - '0');
      }
      if (v > 255) return false;
      in.remove_prefix(2);
      *value = v;
      break;
    }
    case '\\':
      *value = '\\';
      break;
    case '\'':
    case '"':
      // Only the literal's own quote may be escaped: \" is an error in a character constant, and
      // so is \' in a string.
      if (e != quote) return false;
      *value = static_cast<uint32_t>(e);
      break;
    default:
      return false;
  }
  *s = in;
  return true;
}

base::Status InvalidSyntax() { return base::Status::Error("invalid syntax"); }

}  // namespace

base::StatusOr<NumberLiteral> ParseNumberLiteral(std::string_view text,
                                                 NumberForm form) {
  NumberLiteral n;
  if (form == NumberForm::kCharConstant) {
    // Drops the opening quote, so text must not be empty.
    std::string_view rest = text.substr(1);
    uint32_t r;
    bool multibyte;
    if (rest.empty() || !UnquoteChar(&rest, '\'', &r, &multibyte)) {
      return InvalidSyntax();
    }
    // After one character just the closing quote may remain; 'ab' leaves b' and is malformed.
    if (rest != "'") {
      return base::Status::Error("malformed character constant: " +
                                 std::string(text));
    }
    // A character constant is its code point under all three readings: 'a' is 97.
    n.is_int = n.is_uint = n.is_float = true;
    n.int_value = r;
    n.uint_value = r;
    n.float_value = r;
    return n;
  }
  if (form == NumberForm::kComplex) {
    std::string_view re, im;
    if (!ScanComplexTokens(text, &re, &im)) {
      return base::Status::Error("syntax error scanning complex number");
    }
    FloatResult r = ParseFloat(re, &n.real);
    if (r != FloatResult::kOk) return base::Status::Error(FloatError(re, r));
    r = ParseFloat(im, &n.imag);
    if (r != FloatResult::kOk) return base::Status::Error(FloatError(im, r));
    n.is_complex = true;
    return n;
  }
  // An imaginary number such as 3i. If the part before the i is no valid float, the text goes on
  // to the readings below.
  if (text.ends_with('i')) {
    double f;
    if (ParseFloat(text.substr(0, text.size() - 1), &f) == FloatResult::kOk) {
      n.is_complex = true;
      n.imag = f;
      return n;
    }
  }
  uint64_t u;
  if (ParseUint0(text, &u)) {
    n.is_uint = true;
    n.uint_value = u;
  }
  int64_t i;
  if (ParseInt0(text, &i)) {
    n.is_int = true;
    n.int_value = i;
    // ParseUint0 refuses signs, so -0 and +0 get their unsigned reading here.
    if (i == 0) {
      n.is_uint = true;
      n.uint_value = 0;
    }
  }
  // An integer is also a float. The conversion rounds beyond 2^53: 9007199254740993 becomes
  // 9007199254740992.
  if (n.is_int) {
    n.is_float = true;
    n.float_value = static_cast<double>(n.int_value);
  } else if (n.is_uint) {
    n.is_float = true;
    n.float_value = static_cast<double>(n.uint_value);
  } else {
    double f;
    if (ParseFloat(text, &f) == FloatResult::kOk) {
      // With neither a point nor an exponent the text was meant as an integer, yet both integer
      // parsers refused it, as with 99999999999999999999.
      if (text.find_first_of(".eEpP") == std::string_view::npos) {
        return base::Status::Error("integer overflow: " + base::Quote(text));
      }
      n.is_float = true;
      n.float_value = f;
      // A float with a whole value also counts as an integer: the cast drops any fraction, so 1e3
      // survives the round trip and 1.5 does not. 1e19 is too large for int64 and gets only the
      // unsigned reading below.
      if (FitsInt64(f) && static_cast<double>(static_cast<int64_t>(f)) == f) {
        n.is_int = true;
        n.int_value = static_cast<int64_t>(f);
      }
      if (FitsUint64(f) &&
          static_cast<double>(static_cast<uint64_t>(f)) == f) {
        n.is_uint = true;
        n.uint_value = static_cast<uint64_t>(f);
      }
    }
  }
  if (!n.is_int && !n.is_uint && !n.is_float) {
    return base::Status::Error("illegal number syntax: " + base::Quote(text));
  }
  return n;
}

std::optional<Value> IdealConstant(std::string_view text,
                                   const NumberLiteral& n) {
  // '.' and 'e' contain characters that would otherwise mark the constant as a float.
  const bool rune_int = n.is_int && !text.empty() && text[0] == '\'';
  // In 0x1e the e is a digit, so the constant is the int 30; 0x1p4 has a real exponent and becomes
  // the float 16.
  const bool hex_int = n.is_int && text.size() > 2 && text[0] == '0' &&
                       AsciiLower(text[1]) == 'x' &&
                       text.find_first_of("pP") == std::string_view::npos;
  if (n.is_complex) return Value::Complex(n.real, n.imag);
  // The spelling decides, not the value: 1e3 is a float although it also has an integer reading.
  if (n.is_float && !hex_int && !rune_int &&
      text.find_first_of(".eEpP") != std::string_view::npos) {
    return Value::Float(n.float_value);
  }
  if (n.is_int) return Value::Int(n.int_value);
  // Reached by a number that fits only uint64, such as 9223372036854775808, for which there is no
  // int.
  return std::nullopt;
}

base::StatusOr<std::string> UnquoteString(std::string_view quoted) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (quoted.size() < 2 || quoted.front() != quoted.back()) {
    return InvalidSyntax();
  }
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  if (quoted[0] == '`') {
    if (body.find('`') != std::string_view::npos) return InvalidSyntax();
    // Raw strings lose their carriage returns, as in Go source.
    out.reserve(body.size());
    for (char c : body) {
      if (c != '\r') out += c;
    }
    return out;
  }
  if (quoted[0] != '"') return InvalidSyntax();
  out.reserve(body.size());
  while (!body.empty()) {
    uint32_t r;
    bool multibyte;
    if (!UnquoteChar(&body, '"', &r, &multibyte)) return InvalidSyntax();
    if (r < 0x80 || !multibyte) {
      out += static_cast<char>(r);
    } else {
      base::AppendRune(&out, r);
    }
  }
  return out;
}

}  // namespace gotemplate
