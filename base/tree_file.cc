// This file's external interface is just ReplaceFileInTree.
#include "base/tree_file.h"
#include "base/tree_file_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "base/fd.h"
#include "base/sys_error.h"

namespace base {
namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinks = 40;
// Attempts at a free hidden name before giving up.
constexpr int kMaxNameAttempts = 100;
constexpr size_t kMaxNameBytes = 255;
constexpr mode_t kNewFileMode = 0666;
// A hidden file that replaces an existing one starts private and gets the
// old file's bits before it takes the old file's place.
constexpr mode_t kHiddenFileMode = 0600;

// Where the new text goes: a directory within the tree, opened, and the
// name in it, with the status of the file found there, if any.
struct Target {
  Fd dir;
  std::string name;
  bool exists = false;
  struct stat st {};
};

bool Within(const std::string& dir, const std::string& root) {
  if (root == "/") return true;
  return dir.compare(0, root.size(), root) == 0 &&
         (dir.size() == root.size() || dir[root.size()] == '/');
}

// `dir` followed by `rest`, which is empty or starts with "/".
std::string Under(const std::string& dir, const std::string& rest) {
  if (dir == "/" && !rest.empty()) return rest;
  return dir + rest;
}

// Whether `path` is `root` or names a path below it by plain names (no
// ".", ".." or empty element), and if so, sets *below to the part after
// `root`: empty or starting with "/".
bool NamedBelow(const std::string& path, const std::string& root,
                std::string* below) {
  size_t start = root == "/" ? 0 : root.size();
  if (path.compare(0, root.size(), root) != 0 ||
      (path.size() > start && path[start] != '/')) {
    return false;
  }
  *below = path.substr(start);
  for (size_t i = 0; i < below->size();) {
    size_t end = below->find('/', i + 1);
    if (end == std::string::npos) end = below->size();
    std::string_view part(below->data() + i + 1, end - i - 1);
    if (part.empty() || part == "." || part == "..") return false;
    i = end;
  }
  return true;
}

// realpath(3): every link resolved; 0 or an errno.
int RealPath(const std::string& path, std::string* resolved) {
  std::unique_ptr<char, void (*)(void*)> r(realpath(path.c_str(), nullptr),
                                           free);
  if (!r) return errno;
  *resolved = r.get();
  return 0;
}

// Opens `dir`, a resolved path within the resolved `root`, one directory at
// a time from `root` and following no link, so that the directory opened is
// the one that was checked even if a link is put on the way meanwhile.
int OpenBeneath(const std::string& root, const std::string& dir, Fd* out) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd fd(::open(root.c_str(), kFlags));
  if (fd.get() < 0) return errno;
  size_t pos = root == "/" ? 1 : root.size() + 1;
  while (pos < dir.size()) {
    size_t end = dir.find('/', pos);
    if (end == std::string::npos) end = dir.size();
    std::string part = dir.substr(pos, end - pos);
    Fd next(::openat(fd.get(), part.c_str(), kFlags));
    if (next.get() < 0) return errno;
    fd = std::move(next);
    pos = end + 1;
  }
  *out = std::move(fd);
  return 0;
}

int ReadLinkAt(int dir, const std::string& name, size_t size_hint,
               std::string* target) {
  std::string buf(size_hint + 1, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      *target = std::move(buf);
      return 0;
    }
    buf.resize(buf.size() * 2);  // the link changed meanwhile
  }
}

// Finds where the file at `path` really is, following links, and opens its
// directory; refuses what lies outside `root` or is no regular file.
Status Resolve(const std::string& root, const std::string& path,
               Target* target) {
  auto fail = [&path](int err) { return PathError("open", path, err); };
  std::string real_root;
  if (int err = RealPath(root, &real_root)) return fail(err);
  std::string p = path;
  for (int links = 0;; ++links) {
    // Split as text only: a ".." after a link must be resolved by the file
    // system, not cancelled against the link's name.
    size_t slash = p.rfind('/');
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fail(EISDIR);
    std::string dir;
    // The directories that `path` names below `root` are first opened as
    // named: when none of them is a link, that is where they are, and the
    // path needs no resolving.
    std::string below;
    if (links > 0 || !NamedBelow(parent, root, &below) ||
        OpenBeneath(real_root, dir = Under(real_root, below), &target->dir)) {
      if (int err = RealPath(parent, &dir)) return fail(err);
      if (!Within(dir, real_root)) {
        return Status::Error("open " + path + ": refers to " +
                             Under(dir, "/" + name) +
                             " outside the repository");
      }
      if (int err = OpenBeneath(real_root, dir, &target->dir)) {
        return fail(err);
      }
    }
    struct stat st;
    if (::fstatat(target->dir.get(), name.c_str(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(errno);
      target->name = std::move(name);
      target->exists = false;
      return Status();
    }
    if (S_ISLNK(st.st_mode)) {
      if (links == kMaxLinks) return fail(ELOOP);
      std::string link;
      if (int err = ReadLinkAt(target->dir.get(), name,
                               static_cast<size_t>(st.st_size), &link)) {
        return fail(err);
      }
      if (link.empty()) return fail(ENOENT);
      p = link[0] == '/' ? link : Under(dir, "/" + link);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      return Status::Error("open " + path + ": not a regular file");
    }
    // The rename would replace a file that this process may not write (its
    // owner made it read-only, say); ask the system as a write would. The
    // open follows no link and cannot block on a file swapped in meanwhile.
    Fd probe(::openat(target->dir.get(), name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                          O_CLOEXEC));
    if (probe.get() < 0) return fail(errno);
    if (::fstat(probe.get(), &target->st) != 0) return fail(errno);
    if (!S_ISREG(target->st.st_mode)) {
      return Status::Error("open " + path + ": not a regular file");
    }
    target->name = std::move(name);
    target->exists = true;
    return Status();
  }
}

// A name for the hidden file that no other run picks at the same moment:
// the process, the clock and the attempt mixed into six letters.
std::string HiddenName(const std::string& name, int attempt) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t x = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
               static_cast<uint64_t>(ts.tv_nsec) ^
               (static_cast<uint64_t>(ts.tv_sec) << 30) ^
               static_cast<uint64_t>(attempt) * 0xBF58476D1CE4E5B9u;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 29;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[x % 36];
    x /= 36;
  }
  std::string stem = "." + name;
  if (stem.size() + suffix.size() > kMaxNameBytes) {
    stem.resize(kMaxNameBytes - suffix.size());
  }
  return stem + suffix;
}

// Removes the hidden file unless the replace went through.
class HiddenFile {
 public:
  HiddenFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  ~HiddenFile() {
    if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
  }
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;
  const std::string& name() const { return name_; }
  void Keep() { name_.clear(); }

 private:
  int dir_;
  std::string name_;
};

// Gives the hidden file the old file's owner, group and bits. Owner and
// group are kept where the process may set them; the bits come after, as a
// change of owner clears set-user-ID bits.
int CopyAttributes(int fd, const struct stat& old) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) return errno;
      // Perhaps the group alone, which a member of it may set.
      if (st.st_gid != old.st_gid &&
          ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 &&
          errno != EPERM) {
        return errno;
      }
    }
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

}  // namespace

Status ReplaceFileInTree(const std::string& root, const std::string& path,
                         std::string_view data) {
  return ReplaceFileInTreeWithHook(root, path, data, nullptr);
}

Status ReplaceFileInTreeWithHook(const std::string& root,
                                 const std::string& path,
                                 std::string_view data,
                                 const ReplaceHook& hook) {
  // The system cannot name a path that holds a NUL byte: passed on, it
  // would be cut there and name another file.
  if (root.find('\0') != std::string::npos ||
      path.find('\0') != std::string::npos) {
    return PathError("open", path, EINVAL);
  }
  Target target;
  Status s = Resolve(root, path, &target);
  if (!s.ok()) return s;
  const int dir = target.dir.get();

  Fd fd;
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = HiddenName(target.name, attempt);
    fd.Reset(::openat(dir, hidden.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      target.exists ? kHiddenFileMode : kNewFileMode));
    if (fd.get() >= 0) break;
    if (errno != EEXIST || attempt + 1 == kMaxNameAttempts) {
      return PathError("open", path, errno);
    }
  }
  HiddenFile guard(dir, hidden);
  auto step = [&hook](ReplaceStep at) { return hook ? hook(at) : 0; };
  auto fail = [&path](int err) { return PathError("write", path, err); };

  if (int err = step(ReplaceStep::kCreated)) return fail(err);
  if (int err = WriteAll(fd.get(), data)) return fail(err);
  if (int err = step(ReplaceStep::kWritten)) return fail(err);
  // Only an existing file can lose its text in a power cut; a new name
  // leads to no file or a whole one, so it needs no flush.
  if (target.exists) {
    if (int err = CopyAttributes(fd.get(), target.st)) return fail(err);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (int err = step(ReplaceStep::kSynced)) return fail(err);
  }
  if (fd.Close() != 0) return fail(errno);
  if (int err = step(ReplaceStep::kClosed)) return fail(err);
  if (::renameat(dir, hidden.c_str(), dir, target.name.c_str()) != 0) {
    return fail(errno);
  }
  guard.Keep();
  return Status();
}

}  // namespace base
