#include "base/input_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace base {

StatusOr<std::string> ReadAll(InputStream& in, size_t max) {
  std::string out;
  constexpr size_t kChunk = 64 * 1024;
  while (out.size() <= max) {
    size_t old = out.size();
    // Never past max + 1 bytes: one byte beyond max is enough to tell.
    size_t want = std::min(kChunk, max - old);
    if (want < kChunk) ++want;
    out.resize(old + want);
    StatusOr<size_t> n = in.Read(out.data() + old, want);
    if (!n.ok()) return n.status();
    out.resize(old + *n);
    if (*n == 0) break;
  }
  return out;
}

Status SkipToEnd(InputStream& in) {
  constexpr size_t kChunk = 256 * 1024;
  std::unique_ptr<char[]> scratch(new char[kChunk]);
  for (;;) {
    StatusOr<size_t> n = in.Read(scratch.get(), kChunk);
    if (!n.ok()) return n.status();
    if (*n == 0) return Status();
  }
}

StatusOr<size_t> StringInputStream::Read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size());
  if (k > 0) std::memcpy(buf, data_.data(), k);
  // Once the view is empty, k is 0 and later reads repeat the end.
  data_.remove_prefix(k);
  return k;
}

}  // namespace base
