// Putting a new executable in place of an old one through two hidden files
// beside it, ".NAME.new" and ".NAME.old".
#ifndef TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_H_
#define TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_H_

#include <cstddef>
#include <functional>
#include <string>

#include "base/input_stream.h"
#include "base/status.h"

namespace selfupdate {

// The largest new executable taken. A decompression bomb would otherwise
// run the process out of memory before the first byte is written.
inline constexpr size_t kMaxExecutableBytes = size_t{1} << 30;

// Reads `stream` to its end, then replaces the file at `cmdPath` with those
// bytes, so that at every moment the target's path names a whole
// executable, the old one or the new one:
//
//  1. takes an exclusive lock on the hidden files' directory (the target's
//     directory, lexically), held to the end: updates of the same
//     executable run one after the other;
//  2. removes a leftover ".NAME.new" of any kind without following it, and
//     creates the file afresh, exclusively, not following a link, with the
//     mode 0755 before the umask; a directory there fails the update;
//  3. writes the bytes and flushes them to the disk;
//  4. removes a leftover ".NAME.old" (a file, a link or an empty
//     directory), makes ".NAME.old" a second name of the target (a hard
//     link) and renames ".NAME.new" over the target in one step; where the
//     file system has no hard links, renames the target to ".NAME.old" and
//     ".NAME.new" to the target instead, renaming the old one back when
//     that fails;
//  5. flushes the directory and removes ".NAME.old" (ignoring a failure).
//
// Nothing on the disk changes before the stream has been read whole; a read
// failure is returned unchanged; a stream longer than `max_bytes` fails
// with "new executable is larger than N bytes". `verify`, when set, is called
// after the read and before the disk is touched; its failure is returned
// unchanged. The disk's failures read "open DIR: REASON" or "lock DIR:
// REASON" (the lock), "open NEW: REASON" (also "open NEW: is a directory"),
// "write NEW: REASON" (the flush too), "close NEW: REASON", "rename TARGET
// OLD: REASON" (the target kept as ".NAME.old", by either means), "rename
// NEW TARGET: REASON"; after any of them the target holds the old
// executable, unless both the last rename and its rollback failed in the
// two-rename order.
// REQUIRES: cmdPath does not end in "/".
base::Status SwapExecutable(base::InputStream& stream,
                            const std::string& cmdPath,
                            const std::function<base::Status()>& verify = nullptr,
                            size_t max_bytes = kMaxExecutableBytes);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_H_
