#include "selfupdate/executable_swap.h"
#include "selfupdate/executable_swap_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "base/fd.h"
#include "base/file_util.h"
#include "base/path.h"
#include "base/sys_error.h"

namespace selfupdate {
namespace {

using base::Fd;

// The new executable is held in pieces of this size, each mapped with its
// pages made present at once: faulting tens of megabytes in one 4 KiB page
// at a time costs about as much as the transfer's own copies. (Huge pages
// would need fewer faults, but where free memory is lent back to a host
// their first touch stalls far longer.)
constexpr size_t kPieceSize = size_t{2} << 20;

std::function<SwapFault(SwapStep)>& Hook() {
  static auto* hook = new std::function<SwapFault(SwapStep)>;
  return *hook;
}

const char* StepName(SwapStep step) {
  switch (step) {
    case SwapStep::kCreateNew: return "create-new";
    case SwapStep::kWriteNew: return "write-new";
    case SwapStep::kSyncNew: return "sync-new";
    case SwapStep::kLinkOld: return "link-old";
    case SwapStep::kRenameTarget: return "rename-target";
    case SwapStep::kRenameNew: return "rename-new";
    case SwapStep::kRollback: return "rollback";
    case SwapStep::kRemoveOld: return "remove-old";
  }
  return "?";
}

// Asks the test seam about `step`. Returns the errno to fail the step with
// (0: carry on), or sets *stop.
int Fault(SwapStep step, base::Status* stop) {
  if (!Hook()) return 0;
  SwapFault f = Hook()(step);
  if (f.stop) {
    *stop = base::Status::Error(std::string("stopped before ") + StepName(step));
  }
  return f.errnum;
}

struct UnmapPiece {
  void operator()(char* p) const { ::munmap(p, kPieceSize); }
};
using Piece = std::unique_ptr<char, UnmapPiece>;

// A piece of kPieceSize bytes (zeros, to be overwritten by the stream), or
// null with errno set.
Piece NewPiece() {
  void* p = ::mmap(nullptr, kPieceSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return Piece(p == MAP_FAILED ? nullptr : static_cast<char*>(p));
}

// One piece of the new executable and how much of it the stream filled.
struct FilledPiece {
  Piece bytes;
  size_t size;
};
// The new executable as read, in pieces that are filled once and never
// copied or grown.
using Pieces = std::vector<FilledPiece>;

base::Status ReadPieces(base::InputStream& stream, size_t max_bytes,
                        Pieces* out) {
  size_t total = 0;
  for (;;) {
    Piece piece = NewPiece();
    if (!piece) {
      return base::Status::Error("cannot hold the new executable in memory: " +
                                 base::ErrnoText(errno));
    }
    size_t filled = 0;
    bool end = false;
    while (filled < kPieceSize) {
      base::StatusOr<size_t> n =
          stream.Read(piece.get() + filled, kPieceSize - filled);
      if (!n.ok()) return n.status();
      if (*n == 0) {
        end = true;
        break;
      }
      filled += *n;
    }
    total += filled;
    if (total > max_bytes) {
      return base::Status::Error("new executable is larger than " +
                                 std::to_string(max_bytes) + " bytes");
    }
    if (filled > 0) out->push_back({std::move(piece), filled});
    if (end) return base::Status();
  }
}

// Whether `path` itself (not a link's target) is a directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Errors of link(2) that mean the file system makes no hard links here
// (or will not for this file), where two renames have to do instead.
bool NoHardLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP ||
         err == EXDEV || err == EMLINK || err == ENOSYS;
}

// Creates `path` afresh and writes and flushes `pieces` into it. A leftover
// of any kind is removed first and never opened: a link would make us write
// through it, a FIFO would block, and an old file's mode would be kept.
base::Status WriteNewFile(const std::string& path, const Pieces& pieces,
                          base::Status* stop) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    int err = errno;
    if (err == EISDIR || IsDirectory(path)) {
      return base::PathError("open", path, EISDIR);
    }
    // Otherwise the exclusive creation below fails with the reason that
    // matters ("permission denied", "file exists").
  }
  int err = Fault(SwapStep::kCreateNew, stop);
  if (!stop->ok()) return *stop;
  Fd fd(err ? -1
            : ::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0755));
  if (fd.get() < 0) return base::PathError("open", path, err ? err : errno);

  err = Fault(SwapStep::kWriteNew, stop);
  if (!stop->ok()) return *stop;
  if (err) return base::PathError("write", path, err);
  for (const FilledPiece& piece : pieces) {
    err = base::WriteAll(fd.get(), {piece.bytes.get(), piece.size});
    if (err) return base::PathError("write", path, err);
  }
  // The data must be on the disk before the name is: after a power loss
  // the target could otherwise name an empty or partial file.
  err = Fault(SwapStep::kSyncNew, stop);
  if (!stop->ok()) return *stop;
  if (err || ::fsync(fd.get()) != 0) {
    return base::PathError("write", path, err ? err : errno);
  }
  if (fd.Close() != 0) return base::PathError("close", path, errno);
  return base::Status();
}

// base::Rename with the test seam in front.
base::Status RenameStep(SwapStep step, const std::string& from,
                        const std::string& to, base::Status* stop) {
  int err = Fault(step, stop);
  if (!stop->ok()) return *stop;
  if (err) return base::RenameError(from, to, err);
  return base::Rename(from, to);
}

// The order for file systems without hard links: for a moment between the
// renames the target is missing.
base::Status SwapByTwoRenames(const std::string& cmdPath,
                              const std::string& new_path,
                              const std::string& old_path,
                              base::Status* stop) {
  base::Status s = RenameStep(SwapStep::kRenameTarget, cmdPath, old_path, stop);
  if (!s.ok()) return s;
  s = RenameStep(SwapStep::kRenameNew, new_path, cmdPath, stop);
  if (!s.ok() && stop->ok()) {
    // Put the old executable back. Should that fail too, the target is
    // missing, but both executables stay under their hidden names; the
    // rename's own failure is what the user needs to see.
    (void)RenameStep(SwapStep::kRollback, old_path, cmdPath, stop);
    if (!stop->ok()) return *stop;
  }
  return s;
}

}  // namespace

void SetSwapHookForTesting(std::function<SwapFault(SwapStep)> hook) {
  Hook() = std::move(hook);
}

base::Status SwapExecutable(
    base::InputStream& stream, const std::string& cmdPath,
    const std::function<base::Status()>& verify, size_t max_bytes) {
  // The whole executable arrives and unpacks before anything on the disk
  // changes, so that a broken transfer leaves the old one untouched.
  // Held in pieces, so that memory grows with the executable once, with no
  // doubling buffer and no final copy.
  Pieces pieces;
  base::Status s = ReadPieces(stream, max_bytes, &pieces);
  if (!s.ok()) return s;
  if (verify) {
    s = verify();
    if (!s.ok()) return s;
  }

  std::string dir = base::DirPart(cmdPath);
  std::string name(base::NamePart(cmdPath));
  std::string new_path = base::JoinPath(dir, "." + name + ".new");
  std::string old_path = base::JoinPath(dir, "." + name + ".old");

  // Another update of the same executable would otherwise empty our new
  // file after we renamed it into place, or rename its half-written one.
  // The lock lives on the directory itself, so that no further file
  // appears beside the executable; it goes with the descriptor.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) return base::PathError("open", dir, errno);
  while (::flock(dir_fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return base::PathError("lock", dir, errno);
  }

  base::Status stop;
  s = WriteNewFile(new_path, pieces, &stop);
  if (!s.ok()) return s;

  (void)base::Remove(old_path);  // usually there is nothing to remove

  // The old executable keeps a second name while the new one replaces it
  // in a single rename: the target's path never goes missing.
  int err = Fault(SwapStep::kLinkOld, &stop);
  if (!stop.ok()) return stop;
  if (err == 0 && ::linkat(AT_FDCWD, cmdPath.c_str(), AT_FDCWD,
                           old_path.c_str(), 0) != 0) {
    err = errno;
  }
  if (err == 0) {
    s = RenameStep(SwapStep::kRenameNew, new_path, cmdPath, &stop);
    if (!stop.ok()) return stop;
    if (!s.ok()) {
      (void)::unlink(old_path.c_str());  // the target still holds it
      return s;
    }
  } else if (NoHardLinks(err)) {
    s = SwapByTwoRenames(cmdPath, new_path, old_path, &stop);
    if (!s.ok()) return s;
  } else {
    // Reported as the move of the target aside that the link stands for.
    // A directory in the way reads "file exists", as for a rename.
    if (err == EEXIST && IsDirectory(old_path)) {
      struct stat st;
      if (::lstat(cmdPath.c_str(), &st) != 0) err = errno;
    }
    return base::RenameError(cmdPath, old_path, err);
  }

  // Makes the rename last through a power loss. The new executable is in
  // place whatever the outcome, so a failure here is not reported.
  (void)::fsync(dir_fd.get());

  err = Fault(SwapStep::kRemoveOld, &stop);
  if (!stop.ok()) return stop;
  if (err == 0) (void)base::Remove(old_path);  // the next update removes it
  return base::Status();
}

}  // namespace selfupdate
