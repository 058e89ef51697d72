// This file's external interface is just TarReader.
#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace archive {
namespace {

constexpr size_t kBlock = 512;
// Old GNU sparse headers: the flag saying that extension blocks follow,
// in the header and in each extension block (after 21 map entries).
constexpr size_t kGnuSparseMap = 386;
constexpr size_t kGnuIsExtended = 482;
constexpr size_t kGnuRealSize = 483;
constexpr size_t kGnuExtensionIsExtended = 504;

base::Status Invalid() { return base::Status::Error(kTarInvalidHeader); }

bool IsZero(const unsigned char* b) {
  return std::all_of(b, b + kBlock, [](unsigned char c) { return c == 0; });
}

// The text of a NUL-padded field: up to its first NUL.
std::string_view FieldString(const unsigned char* b, size_t n) {
  const char* p = reinterpret_cast<const char*>(b);
  return std::string_view(p, strnlen(p, n));
}

// A number field: octal digits padded with spaces or NULs, or base-256
// (high bit of the first byte set) for values that octal cannot hold.
// Negative numbers and values beyond int64 fail.
bool ParseNumber(const unsigned char* b, size_t n, int64_t* out) {
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  uint64_t v = 0;
  if (b[0] & 0x80) {
    if (b[0] & 0x40) return false;  // negative
    v = b[0] & 0x3F;
    for (size_t i = 1; i < n; ++i) {
      if (v > (kMax >> 8)) return false;
      v = v << 8 | b[i];
    }
    *out = static_cast<int64_t>(v);
    return true;
  }
  size_t i = 0, j = n;
  while (i < j && (b[i] == ' ' || b[i] == '\0')) ++i;
  while (j > i && (b[j - 1] == ' ' || b[j - 1] == '\0')) --j;
  for (; i < j; ++i) {
    if (b[i] < '0' || b[i] > '7') return false;
    if (v > (kMax >> 3)) return false;
    v = v << 3 | static_cast<uint64_t>(b[i] - '0');
  }
  *out = static_cast<int64_t>(v);
  return true;
}

// The checksum is taken with its own field counted as spaces; old writers
// summed signed chars, so either sum is accepted.
bool ChecksumOk(const unsigned char* b) {
  int64_t recorded;
  if (!ParseNumber(b + 148, 8, &recorded)) return false;
  int64_t unsigned_sum = 0, signed_sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    unsigned char c = (i >= 148 && i < 156) ? ' ' : b[i];
    unsigned_sum += c;
    signed_sum += static_cast<signed char>(c);
  }
  return recorded == unsigned_sum || recorded == signed_sum;
}

bool ParseDecimal(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) {
      return false;
    }
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// What pax records say about the next entry.
struct Pending {
  bool has_path = false;
  std::string path;
  bool has_size = false;
  int64_t size = 0;
  bool sparse = false;
  bool has_long_name = false;
  std::string long_name;
  // GNU sparse forms: the real size, the real name, the map of data runs
  // (forms 0.0 and 0.1), or whether the map leads the data (form 1.0).
  int64_t sparse_size = -1;
  bool has_sparse_name = false;
  std::string sparse_name;
  SparseMap map;
  bool map_in_data = false;
  bool dangling_offset = false;  // a GNU.sparse.offset without its numbytes
};

// "OFFSET,NUMBYTES,..." of the form 0.1.
bool ParseSparseList(std::string_view s, SparseMap* map) {
  if (s.empty()) return true;
  std::vector<int64_t> numbers;
  for (;;) {
    size_t comma = s.find(',');
    int64_t v;
    if (!ParseDecimal(s.substr(0, comma), &v)) return false;
    numbers.push_back(v);
    if (numbers.size() > 2 * kMaxTarSparseRuns) return false;
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  if (numbers.size() % 2 != 0) return false;
  for (size_t i = 0; i < numbers.size(); i += 2) {
    map->push_back({numbers[i], numbers[i + 1]});
  }
  return true;
}

// One GNU.sparse record of a pax header.
bool ApplySparseRecord(std::string_view key, std::string_view value,
                       Pending* p) {
  p->sparse = true;
  int64_t v;
  if (key == "GNU.sparse.size" || key == "GNU.sparse.realsize") {
    if (!ParseDecimal(value, &v)) return false;
    p->sparse_size = v;
  } else if (key == "GNU.sparse.name") {
    if (value.find('\0') != std::string_view::npos) return false;
    p->has_sparse_name = true;
    p->sparse_name = value;
  } else if (key == "GNU.sparse.major") {
    p->map_in_data = value == "1";
  } else if (key == "GNU.sparse.offset") {
    if (!ParseDecimal(value, &v) || p->dangling_offset ||
        p->map.size() >= kMaxTarSparseRuns) {
      return false;
    }
    p->map.push_back({v, 0});
    p->dangling_offset = true;
  } else if (key == "GNU.sparse.numbytes") {
    if (!ParseDecimal(value, &v) || !p->dangling_offset) return false;
    p->map.back().second = v;
    p->dangling_offset = false;
  } else if (key == "GNU.sparse.map") {
    if (!ParseSparseList(value, &p->map)) return false;
  }
  return true;
}

// Parses pax records, each "LENGTH KEY=VALUE\n" with LENGTH counting the
// whole record; applies them to *p when it is given.
bool ParsePax(std::string_view s, Pending* p) {
  while (!s.empty()) {
    size_t sp = s.find(' ');
    if (sp == std::string_view::npos) return false;
    int64_t len;
    if (!ParseDecimal(s.substr(0, sp), &len)) return false;
    if (len < static_cast<int64_t>(sp) + 3 ||
        len > static_cast<int64_t>(s.size())) {
      return false;
    }
    std::string_view rec = s.substr(0, static_cast<size_t>(len));
    if (rec.back() != '\n') return false;
    std::string_view kv = rec.substr(sp + 1, rec.size() - sp - 2);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string_view key = kv.substr(0, eq), value = kv.substr(eq + 1);
    if (p != nullptr) {
      if (key == "path") {
        if (value.find('\0') != std::string_view::npos) return false;
        p->has_path = true;
        p->path = value;
      } else if (key == "size") {
        if (!ParseDecimal(value, &p->size)) return false;
        p->has_size = true;
      } else if (key.substr(0, 11) == "GNU.sparse.") {
        if (!ApplySparseRecord(key, value, p)) return false;
      }
    }
    s.remove_prefix(rec.size());
  }
  return true;
}

// Types whose header carries no data blocks, whatever the size field says.
bool HeaderOnly(char type) { return type >= '1' && type <= '6'; }

int64_t PaddingOf(int64_t size) {
  return (kBlock - static_cast<int64_t>(size % kBlock)) % kBlock;
}

}  // namespace

// The data runs lie in order, apart, within the real size, and together
// hold exactly the stored data.
bool ValidSparseMap(const SparseMap& map, int64_t real_size, int64_t stored) {
  if (real_size < 0) return false;
  int64_t end = 0, total = 0;
  for (const auto& [offset, length] : map) {
    if (offset < end || length < 0 || offset > real_size ||
        length > real_size - offset) {
      return false;
    }
    end = offset + length;
    total += length;  // no overflow: each run ends within real_size
  }
  return total == stored;
}

bool TarHeader::IsRegular() const {
  return typeflag == '0' || typeflag == '\0' || typeflag == '7' ||
         typeflag == 'S';
}

base::Status TarReader::Fail(base::Status s) {
  failed_ = true;
  failure_ = s;
  return s;
}

base::StatusOr<size_t> TarReader::ReadUpTo(char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    base::StatusOr<size_t> k = src_.Read(out + got, n - got);
    if (!k.ok()) return k.status();
    if (*k == 0) break;
    got += *k;
  }
  return got;
}

base::Status TarReader::Skip(int64_t n) {
  char scratch[16 * 1024];
  while (n > 0) {
    size_t want = static_cast<size_t>(
        std::min<int64_t>(n, static_cast<int64_t>(sizeof scratch)));
    base::StatusOr<size_t> k = src_.Read(scratch, want);
    if (!k.ok()) return k.status();
    if (*k == 0) return base::Status::Error("unexpected EOF");
    n -= static_cast<int64_t>(*k);
  }
  return base::Status();
}

base::Status TarReader::ReadSpecial(int64_t size, std::string* out) {
  if (size > kMaxTarSpecialEntry) return base::Status::Error(kTarFieldTooLong);
  out->resize(static_cast<size_t>(size));
  base::StatusOr<size_t> k = ReadUpTo(out->data(), out->size());
  if (!k.ok()) return k.status();
  if (*k < out->size()) return base::Status::Error("unexpected EOF");
  return Skip(PaddingOf(size));
}

namespace {

// Appends the map entries of an old GNU sparse header or extension block;
// an entry whose offset field is empty ends the map. False for a malformed
// number or too many runs.
bool AppendGnuSparseEntries(const unsigned char* b, size_t count,
                            SparseMap* map, bool* ended) {
  for (size_t i = 0; i < count && !*ended; ++i, b += 24) {
    if (b[0] == 0) {
      *ended = true;
      break;
    }
    int64_t offset, length;
    if (!ParseNumber(b, 12, &offset) || !ParseNumber(b + 12, 12, &length) ||
        map->size() >= kMaxTarSparseRuns) {
      return false;
    }
    map->push_back({offset, length});
  }
  return true;
}

}  // namespace

base::Status TarReader::ReadGnuSparseMap(const unsigned char* header,
                                         SparseMap* map) {
  bool ended = false;
  if (!AppendGnuSparseEntries(header + kGnuSparseMap, 4, map, &ended)) {
    return Invalid();
  }
  bool more = header[kGnuIsExtended] != 0;
  unsigned char b[kBlock];
  while (more) {
    base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(b), kBlock);
    if (!n.ok()) return n.status();
    if (*n < kBlock) return base::Status::Error("unexpected EOF");
    if (!AppendGnuSparseEntries(b, 21, map, &ended)) return Invalid();
    more = b[kGnuExtensionIsExtended] != 0;
  }
  return base::Status();
}

base::Status TarReader::ReadSparseMapInData(int64_t size, SparseMap* map,
                                            int64_t* consumed) {
  // Decimal numbers, each ended by a newline: the count of runs, then each
  // run's offset and length; padded with zeros to a block boundary.
  std::vector<int64_t> numbers;
  int64_t want = -1;
  int64_t v = 0;
  bool digits = false;
  *consumed = 0;
  unsigned char b[kBlock];
  while (want < 0 || static_cast<int64_t>(numbers.size()) < want) {
    if (*consumed + static_cast<int64_t>(kBlock) > size) return Invalid();
    base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(b), kBlock);
    if (!n.ok()) return n.status();
    if (*n < kBlock) return base::Status::Error("unexpected EOF");
    *consumed += kBlock;
    for (size_t i = 0; i < kBlock; ++i) {
      if (want >= 0 && static_cast<int64_t>(numbers.size()) == want) break;
      unsigned char c = b[i];
      if (c == '\n') {
        if (!digits) return Invalid();
        if (want < 0) {
          if (v > static_cast<int64_t>(kMaxTarSparseRuns)) {
            return base::Status::Error(kTarFieldTooLong);
          }
          want = 2 * v;
        } else {
          numbers.push_back(v);
        }
        v = 0;
        digits = false;
      } else if (c >= '0' && c <= '9') {
        if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) {
          return Invalid();
        }
        v = v * 10 + (c - '0');
        digits = true;
      } else {
        return Invalid();
      }
    }
  }
  for (size_t i = 0; i < numbers.size(); i += 2) {
    map->push_back({numbers[i], numbers[i + 1]});
  }
  return base::Status();
}

base::StatusOr<bool> TarReader::Next(TarHeader* header) {
  if (failed_) return failure_;
  if (ended_) return false;
  base::Status s = Skip(remaining_);
  if (s.ok()) s = Skip(padding_);
  remaining_ = padding_ = 0;
  if (!s.ok()) return Fail(s);

  Pending pending;
  std::string special;
  unsigned char b[kBlock];
  for (;;) {
    base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(b), kBlock);
    if (!n.ok()) return Fail(n.status());
    if (*n == 0) {
      ended_ = true;
      return false;
    }
    if (*n < kBlock) return Fail(base::Status::Error("unexpected EOF"));
    if (IsZero(b)) {
      n = ReadUpTo(reinterpret_cast<char*>(b), kBlock);
      if (!n.ok()) return Fail(n.status());
      if (*n > 0 && *n < kBlock) {
        return Fail(base::Status::Error("unexpected EOF"));
      }
      if (*n > 0 && !IsZero(b)) return Fail(Invalid());
      ended_ = true;
      return false;
    }
    if (!ChecksumOk(b)) return Fail(Invalid());
    int64_t size;
    if (!ParseNumber(b + 124, 12, &size)) return Fail(Invalid());
    char type = static_cast<char>(b[156]);

    if (type == 'x' || type == 'g') {
      s = ReadSpecial(size, &special);
      if (!s.ok()) return Fail(s);
      // Global records would apply to all later entries; none that this
      // reader tells is among them, so they are only checked.
      if (!ParsePax(special, type == 'x' ? &pending : nullptr)) {
        return Fail(Invalid());
      }
      continue;
    }
    if (type == 'L' || type == 'K') {
      s = ReadSpecial(size, &special);
      if (!s.ok()) return Fail(s);
      if (type == 'L') {
        pending.has_long_name = true;
        pending.long_name = FieldString(
            reinterpret_cast<const unsigned char*>(special.data()),
            special.size());
      }
      continue;
    }

    // Sparse files: the map of data runs, and the real size that reading
    // yields, holes read as zeros.
    bool sparse = pending.sparse || type == 'S';
    SparseMap map;
    int64_t real_size = 0;
    if (type == 'S') {
      // The old GNU form: the map in the header, and in extension blocks
      // before the data when it does not fit there.
      s = ReadGnuSparseMap(b, &map);
      if (!s.ok()) return Fail(s);
      if (!ParseNumber(b + kGnuRealSize, 12, &real_size)) return Fail(Invalid());
    } else if (pending.sparse) {
      if (pending.has_size) size = pending.size;
      if (pending.dangling_offset) return Fail(Invalid());
      map = std::move(pending.map);
      real_size = pending.sparse_size;
      if (pending.map_in_data) {
        int64_t consumed = 0;
        s = ReadSparseMapInData(size, &map, &consumed);
        if (!s.ok()) return Fail(s);
        size -= consumed;
      }
    }

    if (pending.has_sparse_name) {
      header->name = pending.sparse_name;
    } else if (pending.has_path) {
      header->name = pending.path;
    } else if (pending.has_long_name) {
      header->name = pending.long_name;
    } else {
      header->name = FieldString(b, 100);
      // Only ustar headers have a prefix field; GNU headers keep other
      // fields there. Star archives end their shorter prefix before a
      // "tar\0" trailer.
      if (std::memcmp(b + 257, "ustar\0", 6) == 0) {
        bool star = std::memcmp(b + 508, "tar\0", 4) == 0;
        std::string_view prefix = FieldString(b + 345, star ? 131 : 155);
        if (!prefix.empty()) {
          header->name = std::string(prefix) + "/" + header->name;
        }
      }
    }
    if (pending.has_size && !pending.sparse) size = pending.size;
    if (HeaderOnly(type)) size = 0;
    sparse_ = sparse;
    if (sparse) {
      if (!ValidSparseMap(map, real_size, size)) return Fail(Invalid());
      runs_ = std::move(map);
      run_ = 0;
      logical_ = 0;
      logical_size_ = real_size;
    }
    header->typeflag = sparse ? 'S' : type;
    header->size = sparse ? real_size : size;
    remaining_ = size;
    padding_ = PaddingOf(size);
    return true;
  }
}

base::StatusOr<size_t> TarReader::ReadSparse(char* buf, size_t n) {
  while (run_ < runs_.size() && logical_ == runs_[run_].first + runs_[run_].second) {
    ++run_;
  }
  const int64_t real_size = logical_size_;
  if (logical_ >= real_size || n == 0) return size_t{0};
  int64_t data_at = run_ < runs_.size() ? runs_[run_].first : real_size;
  size_t cap = std::min<size_t>(n, INT64_MAX);
  if (logical_ < data_at) {
    size_t k = static_cast<size_t>(
        std::min<int64_t>(data_at - logical_, static_cast<int64_t>(cap)));
    std::memset(buf, 0, k);
    logical_ += static_cast<int64_t>(k);
    return k;
  }
  int64_t left = runs_[run_].first + runs_[run_].second - logical_;
  size_t want = static_cast<size_t>(
      std::min<int64_t>(left, static_cast<int64_t>(cap)));
  base::StatusOr<size_t> k = src_.Read(buf, want);
  if (!k.ok()) return Fail(k.status());
  if (*k == 0) return Fail(base::Status::Error("unexpected EOF"));
  remaining_ -= static_cast<int64_t>(*k);
  logical_ += static_cast<int64_t>(*k);
  return *k;
}

base::StatusOr<size_t> TarReader::Read(char* buf, size_t n) {
  if (failed_) return failure_;
  if (sparse_) return ReadSparse(buf, n);
  if (remaining_ == 0 || n == 0) return size_t{0};
  size_t want = static_cast<size_t>(
      std::min<int64_t>(remaining_, static_cast<int64_t>(
                                        std::min<size_t>(n, INT64_MAX))));
  base::StatusOr<size_t> k = src_.Read(buf, want);
  if (!k.ok()) return Fail(k.status());
  if (*k == 0) return Fail(base::Status::Error("unexpected EOF"));
  remaining_ -= static_cast<int64_t>(*k);
  return *k;
}

}  // namespace archive
