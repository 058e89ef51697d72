#include "base/text.h"

#include "base/utf8.h"

namespace base {
namespace {

// Whether `s` begins with a white space character; its length in *n.
bool StartsWithSpace(std::string_view s, size_t* n) {
  if (s.empty()) return false;
  DecodedRune d = DecodeRune(s, 0);
  *n = d.width;
  return IsSpace(d.rune);
}

// Whether `s` ends with a white space character; its length in *n. The
// last character starts at the last byte that is no continuation byte
// (at most three back); an invalid sequence there is no white space.
bool EndsWithSpace(std::string_view s, size_t* n) {
  if (s.empty()) return false;
  size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 &&
         (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  DecodedRune d = DecodeRune(s, start);
  if (start + d.width != s.size()) return false;
  *n = d.width;
  return IsSpace(d.rune);
}

}  // namespace

std::string TrimSpace(std::string_view s) {
  size_t n = 0;
  while (StartsWithSpace(s, &n)) s.remove_prefix(n);
  while (EndsWithSpace(s, &n)) s.remove_suffix(n);
  return std::string(s);
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace base
