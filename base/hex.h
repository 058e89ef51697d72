// Hexadecimal digits, both ways: the digit characters for a value from 0 to
// 15, and the value of a digit character; and a number written in them.
#ifndef TPLFORGE_BASE_HEX_H_
#define TPLFORGE_BASE_HEX_H_

#include <cstdint>
#include <string>

namespace base {

// kLowerHexDigits[v] and kUpperHexDigits[v] are the digits for 0 <= v < 16.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of the hexadecimal digit `c` ("0" to "9", "a" to "f", "A" to
// "F"), or -1 when `c` is no such digit.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends `v` in hexadecimal with the digit characters `digits`
// (kLowerHexDigits or kUpperHexDigits), zeros in front up to `min_digits`
// digits: 0x2a with 4 gives "002a".
inline void AppendHex(std::string* out, uint64_t v, int min_digits,
                      const char* digits) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = digits[v & 15];
    v >>= 4;
  } while (v != 0);
  if (min_digits > n) out->append(static_cast<size_t>(min_digits - n), '0');
  while (n > 0) out->push_back(buf[--n]);
}

}  // namespace base

#endif  // TPLFORGE_BASE_HEX_H_
