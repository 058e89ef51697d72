// Small text jobs shared across the tool, each with Go's meaning: trimming
// Unicode white space (strings.TrimSpace) and lower-casing ASCII letters.
#ifndef TPLFORGE_BASE_TEXT_H_
#define TPLFORGE_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace base {

// `s` without leading and trailing Unicode white space (the White_Space
// characters, U+0085 and U+00A0 included, UTF-8 encoded; see IsSpace in
// utf8.h). Bytes that are not valid UTF-8 are never white space.
std::string TrimSpace(std::string_view s);

// `c` with "A" to "Z" made "a" to "z"; any other byte as it is.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `s` with every byte passed through AsciiLower.
std::string AsciiLower(std::string_view s);

}  // namespace base

#endif  // TPLFORGE_BASE_TEXT_H_
