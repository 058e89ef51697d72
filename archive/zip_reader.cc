// This file's external interface is just ZipReader.
#include "archive/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/inflater.h"

namespace archive {
namespace {

// Record sizes and signatures (PKWARE APPNOTE).
constexpr size_t kEndLen = 22;
constexpr size_t kEnd64LocatorLen = 20;
constexpr size_t kEnd64Len = 56;
constexpr size_t kDirHeaderLen = 46;
constexpr size_t kLocalHeaderLen = 30;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kDirHeaderSig = 0x02014b50;
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr uint16_t kFlagDescriptor = 0x08;
constexpr size_t kMaxCommentLen = 0xFFFF;

base::Status NotValid() {
  return base::Status::Error("zip: not a valid zip file");
}
base::Status UnexpectedEof() { return base::Status::Error("unexpected EOF"); }

uint16_t Le16(std::string_view d, uint64_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data()) + at;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(std::string_view d, uint64_t at) {
  return Le16(d, at) | uint32_t{Le16(d, at + 2)} << 16;
}
uint64_t Le64(std::string_view d, uint64_t at) {
  return Le32(d, at) | uint64_t{Le32(d, at + 4)} << 32;
}

// Whether [at, at + len) lies within the data, without overflow.
bool Fits(std::string_view d, uint64_t at, uint64_t len) {
  return at <= d.size() && len <= d.size() - at;
}

uint16_t Host(const ZipEntry& e) { return e.creator_version >> 8; }
bool UnixHost(const ZipEntry& e) { return Host(e) == 3 || Host(e) == 19; }
uint32_t UnixType(const ZipEntry& e) { return (e.external_attrs >> 16) & 0xF000; }

// The decompressed data of one entry, checked at its end.
class EntryStream : public base::InputStream {
 public:
  EntryStream(std::string_view archive, const ZipEntry& e,
              std::string_view compressed, uint64_t descriptor_at)
      : archive_(archive), entry_(e), in_(compressed),
        descriptor_at_(descriptor_at) {}

  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    if (!failure_.ok()) return failure_;
    if (done_ || n == 0) return size_t{0};
    // Never ask for more than one byte past the recorded size: data that
    // runs past it fails at once instead of inflating whatever a bomb holds.
    uint64_t left = entry_.uncompressed_size - read_;
    size_t want = left < n ? static_cast<size_t>(left) + 1 : n;
    size_t produced = 0;
    bool end = false;
    if (entry_.method == 0) {
      produced = std::min(want, in_.size());
      std::memcpy(buf, in_.data(), produced);
      in_.remove_prefix(produced);
      end = produced == 0;
    } else {
      base::StatusOr<Inflater::Result> r = inflater_.Inflate(&in_, buf, want);
      if (!r.ok()) return Fail(r.status());
      produced = r->produced;
      if (produced == 0 && !r->done) return Fail(UnexpectedEof());
      end = produced == 0;
    }
    if (end) {
      base::Status s = Finish();
      if (!s.ok()) return Fail(s);
      done_ = true;
      return size_t{0};
    }
    if (produced > left) {
      // The data runs past the recorded size: what fits is given, the
      // failure comes with the next read.
      Fail(UnexpectedEof());
      if (left == 0) return failure_;
      produced = static_cast<size_t>(left);
    }
    read_ += produced;
    crc_ = static_cast<uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(buf),
              static_cast<uInt>(produced)));
    return produced;
  }

 private:
  base::Status Finish() {
    if (read_ != entry_.uncompressed_size) return UnexpectedEof();
    bool has_descriptor = entry_.flags & kFlagDescriptor;
    if (has_descriptor) {
      // The signature is optional; the CRC-32 and two sizes follow.
      uint64_t at = descriptor_at_;
      if (!Fits(archive_, at, 4)) return UnexpectedEof();
      if (Le32(archive_, at) == kDescriptorSig) at += 4;
      if (!Fits(archive_, at, 12)) return UnexpectedEof();
      if (Le32(archive_, at) != entry_.crc32) {
        return base::Status::Error("zip: checksum error");
      }
    }
    if ((has_descriptor || entry_.crc32 != 0) && crc_ != entry_.crc32) {
      return base::Status::Error("zip: checksum error");
    }
    return base::Status();
  }

  base::Status Fail(base::Status s) {
    failure_ = s;
    return s;
  }

  std::string_view archive_;
  ZipEntry entry_;
  std::string_view in_;
  uint64_t descriptor_at_;
  Inflater inflater_;
  uint64_t read_ = 0;
  uint32_t crc_ = 0;
  bool done_ = false;
  base::Status failure_;
};

}  // namespace

bool ZipEntry::IsDirectory() const {
  if (!name.empty() && name.back() == '/') return true;
  switch (Host(*this)) {
    case 0: case 11: case 14:
      return (external_attrs & 0x10) != 0;
    case 3: case 19:
      return UnixType(*this) == 0x4000;
    default:
      return false;
  }
}

bool ZipEntry::IsRegular() const {
  if (IsDirectory()) return false;
  return !UnixHost(*this) || UnixType(*this) == 0 ||
         UnixType(*this) == 0x8000;
}

base::StatusOr<ZipReader> ZipReader::Open(std::string_view data) {
  if (data.size() < kEndLen) return NotValid();
  // The end record stands before a comment of at most 64 KiB. A signature
  // whose comment length runs past the data may be bytes of a comment, so
  // the search goes on before it.
  uint64_t last = data.size() - kEndLen;
  uint64_t first = last > kMaxCommentLen ? last - kMaxCommentLen : 0;
  bool seen = false;
  uint64_t end = 0;
  bool found = false;
  for (uint64_t i = last + 1; i-- > first;) {
    if (Le32(data, i) != kEndSig) continue;
    seen = true;
    if (i + kEndLen + Le16(data, i + 20) <= data.size()) {
      end = i;
      found = true;
      break;
    }
  }
  if (!found) {
    return seen ? base::Status::Error("zip: invalid comment length")
                : NotValid();
  }
  uint64_t records = Le16(data, end + 10);
  uint64_t dir_size = Le32(data, end + 12);
  uint64_t dir_offset = Le32(data, end + 16);
  if (records == 0xFFFF || dir_size == 0xFFFFFFFF ||
      dir_offset == 0xFFFFFFFF) {
    // Zip64: a locator right before the end record points at the larger
    // record. Without a locator the values are taken as they stand.
    if (end >= kEnd64LocatorLen &&
        Le32(data, end - kEnd64LocatorLen) == kEnd64LocatorSig) {
      uint64_t at = Le64(data, end - kEnd64LocatorLen + 8);
      if (!Fits(data, at, kEnd64Len) || Le32(data, at) != kEnd64Sig) {
        return NotValid();
      }
      records = Le64(data, at + 32);
      dir_size = Le64(data, at + 40);
      dir_offset = Le64(data, at + 48);
    }
  }
  if (records > data.size() / kLocalHeaderLen) {
    return base::Status::Error("zip: TOC declares impossible " +
                               std::to_string(records) + " files in " +
                               std::to_string(data.size()) + " byte zip");
  }
  if (dir_offset >= data.size()) return NotValid();
  ZipReader r(data);
  base::Status s = r.ReadDirectory(dir_offset, records);
  if (!s.ok()) return s;
  return r;
}

base::Status ZipReader::ReadDirectory(uint64_t pos, uint64_t records) {
  std::string_view d = data_;
  while (Fits(d, pos, 4) && Le32(d, pos) == kDirHeaderSig) {
    if (!Fits(d, pos, kDirHeaderLen)) return UnexpectedEof();
    if (entries_.size() == kMaxZipEntries) {
      return base::Status::Error("zip: more than " +
                                 std::to_string(kMaxZipEntries) + " entries");
    }
    ZipEntry e;
    e.creator_version = Le16(d, pos + 4);
    e.flags = Le16(d, pos + 8);
    e.method = Le16(d, pos + 10);
    e.crc32 = Le32(d, pos + 16);
    e.compressed_size = Le32(d, pos + 20);
    e.uncompressed_size = Le32(d, pos + 24);
    uint64_t name_len = Le16(d, pos + 28);
    uint64_t extra_len = Le16(d, pos + 30);
    uint64_t comment_len = Le16(d, pos + 32);
    e.external_attrs = Le32(d, pos + 38);
    e.header_offset = Le32(d, pos + 42);
    uint64_t var_len = name_len + extra_len + comment_len;
    if (!Fits(d, pos + kDirHeaderLen, var_len)) return UnexpectedEof();
    e.name = d.substr(pos + kDirHeaderLen, name_len);

    // The zip64 extra field holds, in this order, those of the three values
    // whose 32-bit field is saturated.
    bool need_usize = e.uncompressed_size == 0xFFFFFFFF;
    bool need_csize = e.compressed_size == 0xFFFFFFFF;
    bool need_offset = e.header_offset == 0xFFFFFFFF;
    std::string_view extra = d.substr(pos + kDirHeaderLen + name_len, extra_len);
    while (extra.size() >= 4) {
      uint16_t id = Le16(extra, 0);
      size_t len = Le16(extra, 2);
      if (len > extra.size() - 4) break;
      std::string_view field = extra.substr(4, len);
      extra.remove_prefix(4 + len);
      if (id != 0x0001) continue;
      for (auto [need, value] : {std::pair{&need_usize, &e.uncompressed_size},
                                 std::pair{&need_csize, &e.compressed_size},
                                 std::pair{&need_offset, &e.header_offset}}) {
        if (!*need) continue;
        if (field.size() < 8) return NotValid();
        *value = Le64(field, 0);
        field.remove_prefix(8);
        *need = false;
      }
      break;
    }
    // An uncompressed size of exactly 2^32-1 is plausible in a plain zip;
    // the other two values cannot be guessed.
    if (need_csize || need_offset) return NotValid();
    entries_.push_back(e);
    pos += kDirHeaderLen + var_len;
  }
  // Writers without zip64 let the 16-bit count wrap.
  if ((entries_.size() & 0xFFFF) != (records & 0xFFFF)) return NotValid();
  return base::Status();
}

base::StatusOr<std::unique_ptr<base::InputStream>> ZipReader::OpenEntry(
    const ZipEntry& e) const {
  std::string_view d = data_;
  if (!Fits(d, e.header_offset, kLocalHeaderLen)) {
    return base::Status::Error("EOF");
  }
  if (Le32(d, e.header_offset) != kLocalHeaderSig) return NotValid();
  if (e.method != 0 && e.method != 8) {
    return base::Status::Error("zip: unsupported compression algorithm");
  }
  uint64_t body = e.header_offset + kLocalHeaderLen +
                  Le16(d, e.header_offset + 26) +
                  Le16(d, e.header_offset + 28);
  std::string_view compressed;
  if (body < d.size()) {
    compressed = d.substr(body, std::min<uint64_t>(e.compressed_size,
                                                   d.size() - body));
  }
  // Past the data when the compressed size lies; the descriptor read then
  // fails.
  uint64_t descriptor_at = Fits(d, body, e.compressed_size)
                               ? body + e.compressed_size
                               : UINT64_MAX;
  return std::unique_ptr<base::InputStream>(
      new EntryStream(d, e, compressed, descriptor_at));
}

}  // namespace archive
