// UTF-8 as Go reads and writes it: decoding that turns each invalid byte
// into U+FFFD of width 1, encoding that writes U+FFFD for surrogates and
// values beyond U+10FFFF, and Go's notions of a printable rune and of white
// space.
#ifndef TPLFORGE_BASE_UTF8_H_
#define TPLFORGE_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;
  size_t width;  // bytes consumed, at least 1
};

// Decodes the rune that starts at s[pos]. An invalid, overlong, surrogate
// or truncated sequence gives {kRuneError, 1}.
// REQUIRES: pos < s.size()
DecodedRune DecodeRune(std::string_view s, size_t pos);

// The number of runes in s, counting each invalid byte as one.
size_t RuneCount(std::string_view s);

// The first `n` runes of s (all of s when it has fewer), counting each
// invalid byte as one: the cut that Go's "%.10s" makes with n = 10.
std::string_view FirstRunes(std::string_view s, size_t n);

// Appends the UTF-8 encoding of r (kRuneError for invalid r).
void AppendRune(std::string* out, char32_t r);

// Whether r is a surrogate-free code point no greater than kMaxRune.
bool ValidRune(char32_t r);

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and
// the ASCII space.
bool IsPrint(char32_t r);

// Go's unicode.IsSpace: the Unicode White_Space characters, which are "\t",
// "\n", "\v", "\f", "\r", " ", U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool IsSpace(char32_t r);

}  // namespace base

#endif  // TPLFORGE_BASE_UTF8_H_
