// Feeds arbitrary bytes to the gzip reader, in small pieces.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "archive/gzip_reader.h"

namespace {

// Hands out at most 7 bytes a call, so that every header field and the
// trailer is cut at some point.
class Trickle : public base::InputStream {
 public:
  explicit Trickle(std::string_view d) : d_(d) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min({n, d_.size(), size_t{7}});
    std::copy(d_.begin(), d_.begin() + k, buf);
    d_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view d_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Trickle src(std::string_view(reinterpret_cast<const char*>(data), size));
  auto r = archive::GzipReader::Open(src);
  if (!r.ok()) return 0;
  char buf[4096];
  size_t total = 0;
  // Deflate expands at most about 1032:1, so the loop ends; the bound keeps
  // each run short.
  while (total < (64u << 20)) {
    auto n = (*r)->Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    total += *n;
  }
  return 0;
}
