// Semantic versions after Semantic Versioning 2.0.0: reading one from text,
// printing it, and equality by precedence.
#ifndef TPLFORGE_SEMVER_SEMVER_H_
#define TPLFORGE_SEMVER_SEMVER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace semver {

// One pre-release identifier: numeric ("1") or alphanumeric ("beta").
struct PreRelease {
  std::string text;      // as written
  bool numeric = false;
  uint64_t number = 0;   // valid when numeric

  bool operator==(const PreRelease&) const = default;
};

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<PreRelease> pre;
  std::vector<std::string> build;
};

// Reads `text` by the rules of Semantic Versioning 2.0.0; the first rule
// that fails gives the error ("Version string empty", "Invalid character(s)
// found in major number \"x1\"", ...). Numbers are unsigned 64-bit; an
// empty or too large number fails with the converter's message
// ("strconv.ParseUint: parsing \"...\": value out of range"). Pre-release
// identifiers come out with `numeric` and `number` set; since leading zeroes
// are refused, equal identifiers have equal `text`.
base::StatusOr<Version> Parse(std::string_view text);

// "MAJOR.MINOR.PATCH", then "-" and the pre-release identifiers joined by
// ".", then "+" and the build identifiers joined by ".".
std::string ToString(const Version& v);

// Equality by precedence: major, minor, patch and pre-release identifiers
// equal; build identifiers are not compared.
bool Equal(const Version& a, const Version& b);

}  // namespace semver

#endif  // TPLFORGE_SEMVER_SEMVER_H_
