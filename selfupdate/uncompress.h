// Taking the new executable out of a downloaded release asset.
#ifndef TPLFORGE_SELFUPDATE_UNCOMPRESS_H_
#define TPLFORGE_SELFUPDATE_UNCOMPRESS_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/input_stream.h"
#include "base/status.h"

namespace selfupdate {

// Largest zip download held in memory; a larger one fails with
// "Failed to create buffer for zip file: zip file is larger than N bytes".
inline constexpr size_t kMaxZipDownloadBytes = size_t{1} << 30;

// Returns a stream that yields exactly the bytes of the new executable in
// the download `src` of the asset at `url`, for the command named `cmd`
// (the name part of the executable's path). The form is told by how `url`
// ends, byte for byte, the first that fits deciding:
//
//   ".zip"            the data of the first entry, in central-directory
//                     order, that is a regular file whose name part is `cmd`
//   ".tar.gz"         the data of the first regular-file entry whose name
//                     part is `cmd`
//   ".gzip" or ".gz"  the decompressed data, when the stored file name is
//                     `cmd` itself
//   anything else     `src` itself
//
// Ownership: `src` stays the caller's. The returned stream reads from it
// (forms 2 to 4) and never closes it, so `src` must outlive the stream; the
// caller closes the download after reading the stream to its end. For the
// last form the stream forwards each Read to `src` unchanged, and nothing
// has been read from `src` when it is returned. For a zip, `src` has been
// read to its end (or its failure, or kMaxZipDownloadBytes) into memory that
// the stream owns; the other forms hold neither the download nor the
// executable, only fixed-size buffers.
//
// Every stream is checked to its end before it ends: a zip entry's CRC-32
// and length, and for the gzip forms every member's CRC-32 and length, to
// the end of the gzip data (for ".tar.gz" the rest after the executable's
// entry is decompressed and discarded, not parsed as tar).
//
// Fails with "Failed to create buffer for zip file: %s", "Failed to
// uncompress zip file: %s", "File '%s' for the command is not found in %s",
// "Failed to uncompress .tar.gz file: %s", "Failed to unarchive .tar file:
// %s", "Failed to uncompress gzip file downloaded from %s: %s", "File name
// '%s' does not match to command '%s' found in %s", or, for a zip entry
// that cannot be opened, the zip reader's message alone. Failures found
// while the stream is read (checksums, truncation, damaged data, the
// download's own failures) carry the reader's message alone.
base::StatusOr<std::unique_ptr<base::InputStream>> uncompress(
    base::InputStream& src, std::string_view url, std::string_view cmd);

// As above, with another ceiling on a zip download held in memory.
base::StatusOr<std::unique_ptr<base::InputStream>> uncompress(
    base::InputStream& src, std::string_view url, std::string_view cmd,
    size_t max_zip_bytes);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_UNCOMPRESS_H_
