// A reader of tar archives (ustar, GNU, pax and old-style headers) over a
// byte stream.
#ifndef TPLFORGE_ARCHIVE_TAR_READER_H_
#define TPLFORGE_ARCHIVE_TAR_READER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/input_stream.h"
#include "base/status.h"

namespace archive {

// The message of every malformed header.
inline constexpr char kTarInvalidHeader[] = "archive/tar: invalid tar header";
// Largest GNU long-name or pax extended-header entry read into memory, and
// the message for a larger one.
inline constexpr int64_t kMaxTarSpecialEntry = 1 << 20;
inline constexpr char kTarFieldTooLong[] = "archive/tar: header field too long";
// Most data runs in the map of a sparse file; a longer map makes
// kTarInvalidHeader (kTarFieldTooLong for the count of the pax form 1.0).
inline constexpr size_t kMaxTarSparseRuns = 1 << 16;

// The data runs of a sparse file: (offset in the file, length), in order.
using SparseMap = std::vector<std::pair<int64_t, int64_t>>;

struct TarHeader {
  // The entry's full name: a pax "path" record, else a GNU long name, else
  // the ustar prefix, "/" and the name field. Taken byte for byte: it may
  // hold "..", a leading "/", backslashes; it is never used as a path here.
  std::string name;
  char typeflag = '0';  // 'S' for a sparse file of any GNU form
  int64_t size = 0;  // bytes of data that Read yields (a sparse file's real size)

  // A regular file ('0', '\0', the contiguous file '7' or a sparse file
  // 'S'): not a link, a directory, a device, a fifo or a vendor type.
  bool IsRegular() const;
};

// Walks the entries of a tar archive. Pax extended headers ('x') apply their
// "path" and "size" records to the next entry; global headers ('g') are
// checked and passed over; GNU long names ('L') and long link names ('K')
// are applied or passed over. None of these is given as an entry. Sparse
// files (old GNU headers, with their extension blocks, and the pax
// GNU.sparse forms 0.0, 0.1 and 1.0, whose GNU.sparse.name names them) are
// given with the typeflag 'S' and read whole, their holes as zeros; a map
// whose runs are out of order, overlap, pass the real size or do not add
// up to the stored data makes kTarInvalidHeader.
//
// Memory is fixed but for those special entries, each bounded by
// kMaxTarSpecialEntry: entry data is passed over in small pieces, never
// held. Failures are sticky.
class TarReader : public base::InputStream {
 public:
  // `src` must outlive the reader.
  explicit TarReader(base::InputStream& src) : src_(src) {}

  // Passes over what is left of the current entry and reads the next header
  // into *header. Returns true for an entry, false at the end of the
  // archive: two zero blocks, or the end of the data at a block boundary
  // (also after a single zero block). Fails with kTarInvalidHeader for a
  // wrong checksum or number field, a zero block followed by one that is not
  // zero, or malformed pax records; "unexpected EOF" when the data ends
  // inside a header block or inside data being passed over; kTarFieldTooLong;
  // or the source's own failure.
  base::StatusOr<bool> Next(TarHeader* header);

  // Reads the current entry's data: exactly header.size bytes, then the end
  // (also before the first Next). Fails with "unexpected EOF" when the
  // source ends inside the data.
  base::StatusOr<size_t> Read(char* buf, size_t n) override;

 private:
  // Reads up to n bytes, fewer only at the end of the source.
  base::StatusOr<size_t> ReadUpTo(char* out, size_t n);
  base::Status Skip(int64_t n);
  // Reads a special entry's data of `size` bytes into *out.
  base::Status ReadSpecial(int64_t size, std::string* out);
  // Reads the map of an old GNU sparse header and its extension blocks.
  base::Status ReadGnuSparseMap(const unsigned char* header, SparseMap* map);
  // Reads the map that leads the data of the pax form 1.0 (of `size` bytes
  // stored), setting *consumed to its bytes with their padding.
  base::Status ReadSparseMapInData(int64_t size, SparseMap* map,
                                   int64_t* consumed);
  base::StatusOr<size_t> ReadSparse(char* buf, size_t n);
  base::Status Fail(base::Status s);

  base::InputStream& src_;
  int64_t remaining_ = 0;  // stored data of the current entry not yet read
  // A sparse current entry: its runs, the next one, the position in the
  // file as read so far and the file's real size.
  bool sparse_ = false;
  SparseMap runs_;
  size_t run_ = 0;
  int64_t logical_ = 0;
  int64_t logical_size_ = 0;
  int64_t padding_ = 0;    // zero bytes up to the next block boundary
  bool failed_ = false;
  bool ended_ = false;
  base::Status failure_;
};

}  // namespace archive

#endif  // TPLFORGE_ARCHIVE_TAR_READER_H_
