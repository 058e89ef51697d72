// uncompress_cat ASSET CMD: writes the executable that uncompress takes out
// of the file ASSET (its form told by its name) to standard output. Used by
// uncompress_vs_tools.sh to compare with gzip and unzip.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/input_stream.h"
#include "selfupdate/uncompress.h"

namespace {

class FdStream : public base::InputStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    for (;;) {
      ssize_t k = ::read(fd_, buf, n);
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR) return base::Status::Error(std::strerror(errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: uncompress_cat ASSET CMD\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  FdStream src(fd);
  auto s = selfupdate::uncompress(src, argv[1], argv[2]);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.status().message().c_str());
    return 1;
  }
  std::unique_ptr<char[]> buf(new char[64 * 1024]);
  for (;;) {
    auto n = (*s)->Read(buf.get(), 64 * 1024);
    if (!n.ok()) {
      std::fprintf(stderr, "%s\n", n.status().message().c_str());
      return 1;
    }
    if (*n == 0) break;
    for (size_t off = 0; off < *n;) {
      ssize_t w = ::write(1, buf.get() + off, *n - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        std::perror("write");
        return 1;
      }
      off += static_cast<size_t>(w);
    }
  }
  ::close(fd);
  return 0;
}
