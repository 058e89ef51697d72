// An owned file descriptor.
#ifndef TPLFORGE_BASE_FD_H_
#define TPLFORGE_BASE_FD_H_

#include <errno.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace base {

// Holds one file descriptor (or none, -1) and closes it when it goes. A
// failed close is not retried on EINTR: on Linux the descriptor is gone
// anyway.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and returns close's outcome (0, or -1 with errno set); the
  // Fd then holds none.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

// Writes all of `data` to `fd`, retrying short writes and EINTR. Returns
// 0, or the errno of the write that failed.
inline int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace base

#endif  // TPLFORGE_BASE_FD_H_
