#include "base/quote.h"

#include <cstdint>

#include "base/hex.h"
#include "base/utf8.h"

namespace base {
namespace {

// `prefix` and exactly `n` lower-case hexadecimal digits of `v`.
// REQUIRES: v < 16^n
void AppendHexEscape(std::string* out, const char* prefix, uint32_t v, int n) {
  out->append(prefix);
  AppendHex(out, v, n, kLowerHexDigits);
}

void AppendEscapedRune(std::string* out, char32_t r, char quote,
                       bool ascii_only) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(r));
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrint(r)) : IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out->append("\\a"); return;
    case '\b': out->append("\\b"); return;
    case '\f': out->append("\\f"); return;
    case '\n': out->append("\\n"); return;
    case '\r': out->append("\\r"); return;
    case '\t': out->append("\\t"); return;
    case '\v': out->append("\\v"); return;
  }
  if (r < ' ' || r == 0x7F) {
    AppendHexEscape(out, "\\x", r, 2);
  } else if (!ValidRune(r)) {
    AppendHexEscape(out, "\\u", kRuneError, 4);
  } else if (r < 0x10000) {
    AppendHexEscape(out, "\\u", r, 4);
  } else {
    AppendHexEscape(out, "\\U", r, 8);
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(&out, s, false);
  return out;
}

void AppendQuoted(std::string* out, std::string_view s, bool ascii_only) {
  out->push_back('"');
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    if (d.width == 1 && d.rune == kRuneError) {
      AppendHexEscape(out, "\\x", static_cast<unsigned char>(s[i]), 2);
    } else {
      AppendEscapedRune(out, d.rune, '"', ascii_only);
    }
    i += d.width;
  }
  out->push_back('"');
}

void AppendQuotedRune(std::string* out, char32_t r, bool ascii_only) {
  if (!ValidRune(r)) r = kRuneError;
  out->push_back('\'');
  AppendEscapedRune(out, r, '\'', ascii_only);
  out->push_back('\'');
}

bool CanBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    i += d.width;
    if (d.width > 1) {
      if (d.rune == 0xFEFF) return false;  // an invisible byte order mark
      continue;
    }
    // Wider characters have already moved on, so this catches only invalid bytes.
    if (d.rune == kRuneError) return false;
    if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) {
      return false;
    }
  }
  return true;
}

void AppendUnicodeNotation(std::string* out, uint64_t u, int min_digits,
                           bool with_char) {
  out->append("U+");
  AppendHex(out, u, min_digits, kUpperHexDigits);
  if (with_char && u <= kMaxRune && IsPrint(static_cast<char32_t>(u))) {
    out->append(" '");
    AppendRune(out, static_cast<char32_t>(u));
    out->push_back('\'');
  }
}

}  // namespace base
