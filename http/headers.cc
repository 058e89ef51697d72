/*
 * Keeps header fields in a vector searched front to back, and offers separate character checks for
 * names and values, which Add does not run itself.
 */
#include "http/headers.h"

#include <cstring>

#include "base/text.h"

namespace http {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (base::AsciiLower(a[i]) != base::AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

void Headers::Add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

const std::string* Headers::Get(std::string_view name) const {
  for (const Field& f : fields_) {
    if (EqualFold(f.first, name)) return &f.second;
  }
  return nullptr;
}

bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                 (c >= 'A' && c <= 'Z');
    // strchr also matches the terminating NUL, so '\0' needs its own test.
    if (!alnum && (c == '\0' || !std::strchr("!#$%&'*+-.^_`|~", c))) {
      return false;
    }
  }
  return true;
}

bool ValidHeaderValue(std::string_view value) {
  for (char c : value) {
    // Where char is signed, byte 0xE9 would be -23 and fail as a control character; unsigned it is
    // 233 and passes.
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

}  // namespace http
