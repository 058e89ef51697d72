// Feeds arbitrary bytes to the tar reader, reading every other entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/tar_reader.h"
#include "base/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::StringInputStream src(
      std::string_view(reinterpret_cast<const char*>(data), size));
  archive::TarReader tar(src);
  archive::TarHeader h;
  char buf[1024];
  for (int i = 0;; ++i) {
    auto more = tar.Next(&h);
    if (!more.ok() || !*more) break;
    if (i % 2 == 1) continue;  // passed over unread
    // A sparse file's holes cost no input, so its real size can be any;
    // its callers bound what they read, and so does this one.
    for (size_t read = 0; read < (size_t{16} << 20);) {
      auto n = tar.Read(buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
      read += *n;
    }
  }
  return 0;
}
