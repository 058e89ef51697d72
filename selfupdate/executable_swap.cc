#include "selfupdate/executable_swap.h"

#include <fcntl.h>

#include "base/file_util.h"
#include "base/path.h"

namespace selfupdate {

base::Status SwapExecutable(
    base::InputStream& stream, const std::string& cmdPath,
    const std::function<base::Status(const std::string&)>& verify) {
  // The whole executable arrives and unpacks before anything on the disk
  // changes, so that a broken transfer leaves the old one untouched.
  base::StatusOr<std::string> bytes = base::ReadAll(stream);
  if (!bytes.ok()) return bytes.status();
  if (verify) {
    base::Status s = verify(*bytes);
    if (!s.ok()) return s;
  }

  std::string dir = base::DirPart(cmdPath);
  std::string name(base::NamePart(cmdPath));
  std::string new_path = base::JoinPath(dir, "." + name + ".new");
  std::string old_path = base::JoinPath(dir, "." + name + ".old");

  // A close that fails may mean the bytes never reached the disk, so it
  // stops the update before any rename.
  base::Status s = base::WriteWholeFile(
      new_path, *bytes, {O_WRONLY | O_CREAT | O_TRUNC, 0755, true});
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
