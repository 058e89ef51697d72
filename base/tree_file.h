// Replacing one file of a directory tree, all or nothing, without ever
// writing outside the tree.
#ifndef TPLFORGE_BASE_TREE_FILE_H_
#define TPLFORGE_BASE_TREE_FILE_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace base {

// Makes the file at `path` hold exactly `data`, where `path`, once every
// symbolic link on the way to it and the destination's own links are
// resolved, lies within the directory `root` (itself resolved first).
//
// A link whose target stays within `root` is followed: the target is
// replaced and the link stays. The new text goes to a hidden file created
// beside the file that is replaced, which is flushed to the disk when it
// replaces an existing file, given that file's permission bits (and its
// owner and group where the process may set them), and renamed over it;
// at every moment the file holds its whole old text or its whole new one.
// A new file gets mode 0666 less the umask.
//
// Fails, leaving every file as it was and no hidden file behind, with
//   "open PATH: REASON"  the way to the file fails, or the file may not be
//                        written by this process (a read-only file in a
//                        writable directory is refused, not replaced);
//   "open PATH: refers to TARGET outside the repository"
//                        a link leads out of `root`;
//   "open PATH: is a directory", "open PATH: not a regular file"
//                        the existing file is no regular file; nothing is
//                        opened on it, so a FIFO or a device never blocks;
//   "write PATH: REASON" writing, flushing, closing or renaming the hidden
//                        file fails.
// PATH is always `path` as given, never the hidden file or a link target.
Status ReplaceFileInTree(const std::string& root, const std::string& path,
                         std::string_view data);

}  // namespace base

#endif  // TPLFORGE_BASE_TREE_FILE_H_
