// Remote URLs from any bytes: the parse, the remote check and the trimming
// must neither crash nor break the invariants the repository relies on.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string_view>

#include "base/text.h"
#include "git.h"
#include "repository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  if (auto u = tplforge::ParseURL(s)) {
    if (!u->Scheme.empty() && !u->Path.empty() && u->Path[0] != '/') abort();
  }
  tplforge::ValidateGitHubURL(s);
  std::string t = base::TrimSpace(s);
  if (base::TrimSpace(t) != t) abort();
  return 0;
}
