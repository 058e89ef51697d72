#include "base/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/fd.h"
#include "base/sys_error.h"

namespace base {
namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system cannot name a path that holds a NUL byte: passed on, it would
// be cut there and name another file.
bool HasNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

}  // namespace

bool PathMissing(const std::string& path) {
  if (HasNul(path)) return false;  // a failed query: counts as present
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

Status MkdirAll(const std::string& path, mode_t mode) {
  if (HasNul(path)) return PathError("mkdir", path, EINVAL);
  // Walk up to the nearest ancestor that exists, then make the missing ones
  // downwards; an explicit list keeps the depth out of the call stack.
  std::vector<std::string> missing;
  std::string p = path;
  for (;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return PathError("mkdir", p, ENOTDIR);
      break;
    }
    missing.push_back(p);
    size_t end = p.find_last_not_of('/');
    if (end == std::string::npos) break;
    size_t slash = p.find_last_of('/', end);
    if (slash == std::string::npos) break;
    size_t keep = p.find_last_not_of('/', slash);
    if (keep == std::string::npos) break;  // the parent is the root
    p.resize(keep + 1);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) != 0) {
      int err = errno;
      // Somebody else may have made it meanwhile.
      if (IsDir(*it)) continue;
      return PathError("mkdir", *it, err);
    }
  }
  return Status();
}

StatusOr<std::string> ReadWholeFile(const std::string& path,
                                    size_t max_bytes) {
  if (HasNul(path)) return PathError("open", path, EINVAL);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  Fd closer(fd);
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
      return PathError("read", path, EFBIG);
    }
    data.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) return data;
    // Devices and growing files have no size to check beforehand.
    if (static_cast<size_t>(n) > max_bytes - data.size()) {
      return PathError("read", path, EFBIG);
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

Status Rename(const std::string& from, const std::string& to) {
  if (HasNul(from) || HasNul(to)) return RenameError(from, to, EINVAL);
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (::lstat(from.c_str(), &st) != 0) return RenameError(from, to, errno);
    return RenameError(from, to, EEXIST);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return RenameError(from, to, errno);
  }
  return Status();
}

Status Remove(const std::string& path) {
  if (HasNul(path)) return PathError("remove", path, EINVAL);
  if (::unlink(path.c_str()) == 0) return Status();
  int unlink_err = errno;
  if (::rmdir(path.c_str()) == 0) return Status();
  // Report rmdir's reason only when the path was a directory after all.
  int err = errno == ENOTDIR ? unlink_err : errno;
  return PathError("remove", path, err);
}

}  // namespace base
