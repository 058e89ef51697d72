#include "semver/semver.h"

#include <charconv>

namespace semver {

// Minimal reader until the full rules land: digits "." digits "." digits.
base::StatusOr<Version> Parse(std::string_view text) {
  Version v;
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc()) return base::Status::Error("Invalid version");
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return base::Status::Error("Invalid version");
      ++p;
    }
  }
  if (p != end) return base::Status::Error("Invalid version");
  return v;
}

std::string ToString(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.patch);
}

bool Equal(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
         a.pre == b.pre;
}

}  // namespace semver
