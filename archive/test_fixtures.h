// Small archives built in memory for the readers' tests.
#ifndef TPLFORGE_ARCHIVE_TEST_FIXTURES_H_
#define TPLFORGE_ARCHIVE_TEST_FIXTURES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/input_stream.h"

namespace archive::testing {

// Serves `data` in pieces of at most `piece` bytes, then fails with
// `failure` when it is set, else ends.
class PieceStream : public base::InputStream {
 public:
  PieceStream(std::string data, size_t piece,
              std::optional<std::string> failure = std::nullopt)
      : data_(std::move(data)), piece_(piece), failure_(std::move(failure)) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override;
  size_t consumed() const { return pos_; }

 private:
  std::string data_;
  size_t piece_;
  std::optional<std::string> failure_;
  size_t pos_ = 0;
};

// Reads `in` to its end in pieces of `chunk` bytes; the data read before a
// failure and the failure's message ("" at a clean end).
struct Drained {
  std::string data;
  std::string error;
};
Drained Drain(base::InputStream& in, size_t chunk = 4096);

// Raw deflate data of `data`.
std::string RawDeflate(std::string_view data);

uint32_t Crc32(std::string_view data);

// One gzip member holding `data`.
struct GzipOptions {
  std::optional<std::string> name;  // FNAME, without its NUL
  std::optional<std::string> comment;
  std::optional<std::string> extra;  // FEXTRA payload
  bool header_crc = false;
};
std::string Gzip(std::string_view data, const GzipOptions& options = {});

// A tar entry; `size` overrides the data's length in the header.
struct TarEntry {
  std::string name;
  std::string data;
  char type = '0';
  std::string prefix;  // ustar prefix field
  bool gnu = false;    // GNU magic instead of ustar
  std::optional<int64_t> size;
};
// One 512-byte header block with a correct checksum.
std::string TarHeaderBlock(const TarEntry& e);
// Header and padded data of each entry, then two zero blocks when `end`.
std::string Tar(const std::vector<TarEntry>& entries, bool end = true);
// A pax extended header ('x' or 'g') holding the given records.
TarEntry PaxEntry(const std::vector<std::pair<std::string, std::string>>& kv,
                  char type = 'x');

// An old GNU sparse file ('S'): its header, as many extension blocks as
// the map of data runs needs beyond the header's four, and the runs' data,
// padded. `runs` are (offset in the file, data) in file order.
std::string GnuSparse(const std::string& name,
                      const std::vector<std::pair<int64_t, std::string>>& runs,
                      int64_t real_size);

struct ZipEntrySpec {
  std::string name;
  std::string data;
  uint16_t method = 8;        // 0 stores, 8 deflates; others store the data
  uint8_t host = 3;           // high byte of version made by
  uint32_t external_attrs = 0100644u << 16;
  bool descriptor = false;    // sizes and CRC-32 in a data descriptor
  bool descriptor_signature = true;
};
// A zip archive; `zip64` writes saturated 32-bit fields with zip64 extras,
// and the zip64 end record and locator.
std::string Zip(const std::vector<ZipEntrySpec>& entries,
                std::string_view comment = "", bool zip64 = false);

// Short forms of the specs above: a regular file (or an entry of `type`),
// a zip entry with the defaults, gzip options with a stored name.
TarEntry TarFile(std::string name, std::string data, char type = '0');
ZipEntrySpec ZipFile(std::string name, std::string data);
GzipOptions Named(std::string name);

}  // namespace archive::testing

#endif  // TPLFORGE_ARCHIVE_TEST_FIXTURES_H_
