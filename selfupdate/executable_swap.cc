#include "selfupdate/executable_swap.h"

#include <fcntl.h>

#include <vector>

#include "base/file_util.h"
#include "base/path.h"

namespace selfupdate {
namespace {

constexpr size_t kPieceSize = 1 << 20;

}  // namespace

base::Status SwapExecutable(
    base::InputStream& stream, const std::string& cmdPath,
    const std::function<base::Status()>& verify, size_t max_bytes) {
  // The whole executable arrives and unpacks before anything on the disk
  // changes, so that a broken transfer leaves the old one untouched.
  // Held in pieces, so that memory grows with the executable once, with no
  // doubling buffer and no final copy.
  std::vector<std::string> pieces;
  size_t total = 0;
  for (;;) {
    std::string piece(kPieceSize, '\0');
    size_t filled = 0;
    while (filled < piece.size()) {
      base::StatusOr<size_t> n =
          stream.Read(piece.data() + filled, piece.size() - filled);
      if (!n.ok()) return n.status();
      if (*n == 0) break;
      filled += *n;
    }
    piece.resize(filled);
    total += filled;
    if (total > max_bytes) {
      return base::Status::Error("new executable is larger than " +
                                 std::to_string(max_bytes) +
                                 " bytes");
    }
    bool last = filled < kPieceSize;
    if (filled > 0) pieces.push_back(std::move(piece));
    if (last) break;
  }
  if (verify) {
    base::Status s = verify();
    if (!s.ok()) return s;
  }

  std::string dir = base::DirPart(cmdPath);
  std::string name(base::NamePart(cmdPath));
  std::string new_path = base::JoinPath(dir, "." + name + ".new");
  std::string old_path = base::JoinPath(dir, "." + name + ".old");

  // A close that fails may mean the bytes never reached the disk, so it
  // stops the update before any rename.
  base::Status s = base::WriteWholeFile(
      new_path, pieces, {O_WRONLY | O_CREAT | O_TRUNC, 0755, true});
  if (!s.ok()) return s;

  (void)base::Remove(old_path);  // usually there is nothing to remove

  s = base::Rename(cmdPath, old_path);
  if (!s.ok()) return s;

  s = base::Rename(new_path, cmdPath);
  if (!s.ok()) {
    // Put the old executable back. Should that fail too, the target is
    // missing, but both executables stay under their hidden names; the
    // rename's own failure is what the user needs to see.
    (void)base::Rename(old_path, cmdPath);
    return s;
  }

  (void)base::Remove(old_path);  // a leftover is removed by the next update
  return base::Status();
}

}  // namespace selfupdate
