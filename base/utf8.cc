/*
 * Converts between UTF-8 bytes and code points and classifies code points. DecodeRune does the
 * checking for RuneCount and FirstRunes, which step over ASCII bytes themselves and otherwise
 * advance by the width it returns.
 */
#include "base/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace base {

namespace {

struct RuneRange {
  char32_t lo, hi;
};

// The ranges must be in ascending order and must not overlap, because IsPrint searches them by
// halving.
constexpr RuneRange kPrintRanges[] = {
#include "base/utf8_print_table.inc"
};

}  // namespace

// The lead byte sets the length, and each later byte adds six bits: E2 80 8B gives 2 << 12 | 0 <<
// 6 | 0x0B, U+200B. Lead bytes 80 to C1 and F5 to FF match no branch and are invalid.
DecodedRune DecodeRune(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned char c0 = p[0];
  if (c0 < 0x80) return {c0, 1};
  constexpr DecodedRune kBad{kRuneError, 1};
  // The bound is tested before the byte is read, so a cut sequence is never read past its end.
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return kBad;
    return {static_cast<char32_t>((c0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return kBad;
    // Overlong forms and surrogates are invalid.
    if (c0 == 0xE0 && p[1] < 0xA0) return kBad;
    // ED 9F BF is U+D7FF; a second byte of A0 or more would give a surrogate.
    if (c0 == 0xED && p[1] > 0x9F) return kBad;
    return {static_cast<char32_t>((c0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 |
                                  (p[2] & 0x3F)),
            3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return kBad;
    if (c0 == 0xF0 && p[1] < 0x90) return kBad;
    // F4 90 80 80 would be 0x110000, just beyond kMaxRune.
    if (c0 == 0xF4 && p[1] > 0x8F) return kBad;
    return {static_cast<char32_t>((c0 & 0x07) << 18 | (p[1] & 0x3F) << 12 |
                                  (p[2] & 0x3F) << 6 | (p[3] & 0x3F)),
            4};
  }
  return kBad;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += DecodeRune(s, i).width;
    }
  }
  return n;
}

std::string_view FirstRunes(std::string_view s, size_t n) {
  size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += DecodeRune(s, i).width;
    }
  }
  // The result is a view into `s`, valid only as long as its bytes are, and never splits a valid
  // sequence.
  return s.substr(0, i);
}

bool ValidRune(char32_t r) {
  return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF);
}

void AppendRune(std::string* out, char32_t r) {
  // Replaced before the length is chosen, so an invalid value comes out as the three bytes EF BF
  // BD.
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // The first range whose upper end is not below r.
  const RuneRange* it = std::lower_bound(
      std::begin(kPrintRanges), std::end(kPrintRanges), r,
      [](const RuneRange& range, char32_t x) { return range.hi < x; });
  // A value in a gap finds the next range, whose `lo` is above it; one past the last range finds
  // none.
  return it != std::end(kPrintRanges) && it->lo <= r;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
  }
  return r >= 0x2000 && r <= 0x200A;
}

}  // namespace base
