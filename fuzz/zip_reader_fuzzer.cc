// Feeds arbitrary bytes to the zip reader and reads its first entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto zip = archive::ZipReader::Open(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!zip.ok()) return 0;
  char buf[4096];
  size_t opened = 0;
  for (const archive::ZipEntry& e : zip->entries()) {
    (void)e.IsDirectory();
    if (++opened > 16) break;
    auto s = zip->OpenEntry(e);
    if (!s.ok()) continue;
    // Declared sizes may be huge while the data is not: the stream ends at
    // the data's end, which bounds the loop; the cap keeps runs short.
    size_t total = 0;
    while (total < (16u << 20)) {
      auto n = (*s)->Read(buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
      total += *n;
    }
  }
  return 0;
}
