// Hexadecimal digits, both ways: the digit characters for a value from 0 to
// 15, and the value of a digit character.
#ifndef TPLFORGE_BASE_HEX_H_
#define TPLFORGE_BASE_HEX_H_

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

}  // namespace base

#endif  // TPLFORGE_BASE_HEX_H_
