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
// bytes: writes ".NAME.new" (mode 0755 before the umask, or emptied when it
// exists), removes a leftover ".NAME.old", renames the target to
// ".NAME.old" and ".NAME.new" to the target, renames the old one back when
// that fails, and finally removes ".NAME.old" (ignoring a failure).
//
// Nothing on the disk changes before the stream has been read whole; a read
// failure is returned unchanged; a stream longer than `max_bytes` fails
// with "new executable is larger than N bytes". `verify`, when set, is called after the
// read and before the disk is touched; its failure is returned unchanged.
// REQUIRES: cmdPath does not end in "/".
base::Status SwapExecutable(base::InputStream& stream,
                            const std::string& cmdPath,
                            const std::function<base::Status()>& verify = nullptr,
                            size_t max_bytes = kMaxExecutableBytes);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_H_
