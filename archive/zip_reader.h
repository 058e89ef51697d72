// A reader of zip archives held in one block of memory.
#ifndef TPLFORGE_ARCHIVE_ZIP_READER_H_
#define TPLFORGE_ARCHIVE_ZIP_READER_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/input_stream.h"
#include "base/status.h"

namespace archive {

// Most central-directory records kept from one archive (some 64 bytes each).
inline constexpr size_t kMaxZipEntries = 1 << 20;

// One central-directory record.
struct ZipEntry {
  // The stored name, byte for byte (a view into the archive's memory). It
  // may hold "..", a leading "/", NULs or backslashes; it is never used as a
  // path here.
  std::string_view name;
  uint16_t creator_version = 0;  // high byte: the host number
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t external_attrs = 0;
  uint64_t header_offset = 0;  // of the local file header

  // The name ends in "/", or the attributes say so: the MS-DOS directory
  // bit for hosts 0, 11 and 14 (FAT, NTFS, VFAT), the Unix file type for
  // hosts 3 and 19 (Unix, macOS).
  bool IsDirectory() const;
  // Not a directory, and for the Unix hosts no symbolic link, device or
  // other special file (an unset Unix type counts as regular).
  bool IsRegular() const;
};

// Finds and reads the central directory (zip64 records included) when
// opened; entries are opened one at a time. The archive's memory must
// outlive the reader and every stream it opens.
class ZipReader {
 public:
  // Fails with "zip: not a valid zip file" (no end record, a directory that
  // cannot be read, a record count other than announced, a directory offset
  // outside the data), "zip: invalid comment length", "unexpected EOF"
  // (a directory record cut short), or, when the end record announces more
  // entries than one per 30 bytes of the data, "zip: TOC declares impossible
  // N files in M byte zip". A directory of more than kMaxZipEntries records
  // fails with "zip: more than 1048576 entries".
  static base::StatusOr<ZipReader> Open(std::string_view data);

  // The entries in central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // A stream of the entry's decompressed data. Opening fails with "EOF"
  // when the local header lies beyond the data, "zip: not a valid zip file"
  // when it lacks its signature, "zip: unsupported compression algorithm"
  // for methods other than 0 (stored) and 8 (deflated).
  //
  // The stream yields at most the recorded uncompressed size and fails with
  // "unexpected EOF" as soon as the data runs past it or when it ends short
  // of it, or when the compressed data or the data descriptor is cut short;
  // with "zip: checksum error" at the end when the CRC-32 differs from the
  // recorded one (not compared when it is 0 and there is no descriptor) or
  // the descriptor's differs; with the inflater's message for damaged data.
  base::StatusOr<std::unique_ptr<base::InputStream>> OpenEntry(
      const ZipEntry& entry) const;

 private:
  explicit ZipReader(std::string_view data) : data_(data) {}
  base::Status ReadDirectory(uint64_t offset, uint64_t records);

  std::string_view data_;
  std::vector<ZipEntry> entries_;
};

}  // namespace archive

#endif  // TPLFORGE_ARCHIVE_ZIP_READER_H_
