// Feeds arbitrary bodies to the release-list reader.
#include <cstddef>
#include <cstdint>

#include "base/input_stream.h"
#include "selfupdate/release_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::StringInputStream in(
      std::string_view(reinterpret_cast<const char*>(data), size));
  (void)selfupdate::ReadReleaseList(in);
  return 0;
}
