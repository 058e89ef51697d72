// A reader of gzip files (RFC 1952) over a byte stream.
#ifndef TPLFORGE_ARCHIVE_GZIP_READER_H_
#define TPLFORGE_ARCHIVE_GZIP_READER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "archive/inflater.h"
#include "base/input_stream.h"
#include "base/status.h"

namespace archive {

// Longest stored file name or comment, in bytes; a longer one makes the
// header invalid.
inline constexpr size_t kMaxGzipHeaderString = 511;

// Yields the decompressed data of a gzip stream. Several members read as
// one: after a member's trailer the reader goes on with the next member's
// header, and a stream that ends right after a trailer ends the data.
//
// Memory is fixed (one 64 KiB input buffer and the inflater): neither the
// compressed nor the decompressed data is held.
//
// Messages: "EOF" for an empty stream or one ending inside the stored name
// or comment; "unexpected EOF" for one ending inside the rest of a header,
// the compressed data or a trailer; "gzip: invalid header" for a wrong
// magic or method, a header checksum that differs, a name or comment longer
// than kMaxGzipHeaderString, or bytes after a trailer that do not begin a
// member; "gzip: invalid checksum" for a trailer whose CRC-32 or length
// differs; the inflater's message for damaged deflate data; the source's own
// read failures unchanged. Failures are sticky.
class GzipReader : public base::InputStream {
 public:
  // Reads and validates the first member's whole header before returning.
  // `src` must outlive the reader.
  static base::StatusOr<std::unique_ptr<GzipReader>> Open(
      base::InputStream& src);

  // The first member's stored file name, read as ISO 8859-1 and given in
  // UTF-8; empty when the header stores none.
  const std::string& name() const { return name_; }

  base::StatusOr<size_t> Read(char* buf, size_t n) override;

 private:
  explicit GzipReader(base::InputStream& src);

  // Fills the buffer when it is empty; false at the end of the source.
  base::StatusOr<bool> Fill();
  // Reads up to n bytes, fewer only at the end of the source.
  base::StatusOr<size_t> ReadUpTo(char* out, size_t n);
  // Reads one member header, leaving the stored name in *name. Sets *none,
  // with no failure, when the source ends before the header's first byte.
  base::Status ReadHeader(std::string* name, bool* none);
  base::Status ReadHeaderString(std::string* out, uint32_t* crc);
  base::Status ReadTrailer();
  base::Status Fail(base::Status s);

  enum class State { kData, kTrailer, kEnd, kFailed };

  base::InputStream& src_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  bool src_done_ = false;
  Inflater inflater_;
  std::string name_;
  uint32_t crc_ = 0;   // CRC-32 of this member's data so far
  uint32_t size_ = 0;  // its length modulo 2^32
  State state_ = State::kData;
  base::Status failure_;
};

}  // namespace archive

#endif  // TPLFORGE_ARCHIVE_GZIP_READER_H_
