/*
 * Drains a stream into one string, growing it by 64 KiB before each read and trimming it to what
 * arrived.
 */
#include "base/input_stream.h"

#include <algorithm>
#include <cstring>

namespace base {

StatusOr<std::string> ReadAll(InputStream& in) {
  std::string out;
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    size_t old = out.size();
    out.resize(old + kChunk);
    StatusOr<size_t> n = in.Read(out.data() + old, kChunk);
    if (!n.ok()) return n.status();
    out.resize(old + *n);
    if (*n == 0) return out;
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
