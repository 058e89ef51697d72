// This file's external interface is just TarReader.
#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace archive {
namespace {

constexpr size_t kBlock = 512;
// Old GNU sparse headers: the flag saying that extension blocks follow,
// in the header and in each extension block (after 21 map entries).
constexpr size_t kGnuIsExtended = 482;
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
};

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
        p->sparse = true;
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

bool TarHeader::IsRegular() const {
  return typeflag == '0' || typeflag == '\0' || typeflag == '7';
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

base::Status TarReader::SkipSparseExtensions() {
  unsigned char b[kBlock];
  do {
    base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(b), kBlock);
    if (!n.ok()) return n.status();
    if (*n < kBlock) return base::Status::Error("unexpected EOF");
  } while (b[kGnuExtensionIsExtended] != 0);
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

    if (type == 'S' && b[kGnuIsExtended] != 0) {
      // An old GNU sparse file whose map of data runs did not fit in its
      // header goes on in extension blocks before the data; each says
      // whether yet another follows.
      s = SkipSparseExtensions();
      if (!s.ok()) return Fail(s);
    }

    if (pending.has_path) {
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
    if (pending.has_size) size = pending.size;
    header->typeflag = pending.sparse ? 'S' : type;
    header->size = HeaderOnly(type) ? 0 : size;
    remaining_ = header->size;
    padding_ = PaddingOf(header->size);
    return true;
  }
}

base::StatusOr<size_t> TarReader::Read(char* buf, size_t n) {
  if (failed_) return failure_;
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
