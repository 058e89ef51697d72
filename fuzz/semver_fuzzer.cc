// Parses arbitrary text as a semantic version; what reads must print back
// to the same text and read again as an equal version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "semver/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = semver::Parse(text);
  if (!v.ok()) return 0;
  std::string printed = semver::ToString(*v);
  if (printed != text) std::abort();
  auto again = semver::Parse(printed);
  if (!again.ok() || !semver::Equal(*v, *again)) std::abort();
  return 0;
}
