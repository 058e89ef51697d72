// File-system operations with the error texts users see
// ("open PATH: REASON", "mkdir PATH: REASON"). A path that holds a NUL byte
// names no file: each operation fails on it with the reason "invalid
// argument", and PathMissing counts it as present.
#ifndef TPLFORGE_BASE_FILE_UTIL_H_
#define TPLFORGE_BASE_FILE_UTIL_H_

#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "base/status.h"

namespace base {

// True only when asking for the status of `path` (symbolic links followed)
// fails with "no such file or directory": the path is missing, a directory
// on the way is missing, or it is a dangling symbolic link. Every other
// answer, a failed query among them, counts as present.
bool PathMissing(const std::string& path);

// Makes `path` and every missing parent with `mode` (before the umask). A
// path that exists as a directory is fine. Fails with "mkdir DIR: REASON"
// naming the first directory whose creation failed.
Status MkdirAll(const std::string& path, mode_t mode);

// Reads the whole file. Fails with "open PATH: REASON" or
// "read PATH: REASON" (a directory gives "read PATH: is a directory"), and
// with "read PATH: file too large" when it holds more than `max_bytes`.
StatusOr<std::string> ReadWholeFile(const std::string& path,
                                    size_t max_bytes = SIZE_MAX);

// Renames `from` to `to` within one file system. A `to` that is an
// existing directory is refused with "file exists" (with the reason of
// `from` itself when that is missing too), as for any other kind of file the
// rename would replace it. Fails with "rename FROM TO: REASON".
Status Rename(const std::string& from, const std::string& to);

// Removes a file, a symbolic link or an empty directory. Fails with
// "remove PATH: REASON".
Status Remove(const std::string& path);

}  // namespace base

#endif  // TPLFORGE_BASE_FILE_UTIL_H_
