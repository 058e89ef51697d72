#include "base/output.h"

#include <errno.h>
#include <unistd.h>

namespace base {

void FdOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // The run ignores failed writes to its streams.
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace base
