/*
 * Builds tar, gzip and zip bytes in memory, and the stream and drain that carry them through a
 * reader. The builders append to strings in format order, writing integers low byte first for gzip
 * and zip and as octal text for tar. RawDeflate and Crc32 serve both Gzip and Zip, and
 * TarHeaderBlock both Tar and GnuSparse. Checksums and offsets are taken once the bytes they
 * depend on are in place.
 */
#include "archive/test_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace archive::testing {
namespace {

void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 is written as the bytes 50 4b 03 04 on every host.
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string* s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

}  // namespace

// Hands out the smallest of the request, the piece size and what is left; zero marks the end, so
// `piece` must not be 0. A set failure waits until all data is served, then repeats on each later
// read.
base::StatusOr<size_t> PieceStream::Read(char* buf, size_t n) {
  if (pos_ == data_.size() && failure_) return base::Status::Error(*failure_);
  size_t k = std::min({n, piece_, data_.size() - pos_});
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

Drained Drain(base::InputStream& in, size_t chunk) {
  Drained d;
  std::string buf(chunk, '\0');
  for (;;) {
    base::StatusOr<size_t> n = in.Read(buf.data(), chunk);
    if (!n.ok()) {
      d.error = n.status().message();
      return d;
    }
    if (*n == 0) return d;
    d.data.append(buf, 0, *n);
  }
}

std::string RawDeflate(std::string_view data) {
  z_stream z{};
  // Negative window bits give bare deflate data without the zlib header and trailer, as gzip and
  // zip add their own framing.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is the worst case for this input, so one deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc32(std::string_view data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uInt>(data.size())));
}

std::string Gzip(std::string_view data, const GzipOptions& o) {
  std::string h = "\x1f\x8b\x08";
  // Each flag bit announces an optional field, and the fields must follow in the order extra,
  // name, comment, header CRC.
  h.push_back(static_cast<char>((o.header_crc ? 2 : 0) | (o.extra ? 4 : 0) |
                                (o.name ? 8 : 0) | (o.comment ? 16 : 0)));
  h += std::string(4, '\0');  // mtime
  h += std::string("\0\3", 2);  // xfl, os
  if (o.extra) {
    Put16(&h, static_cast<uint32_t>(o.extra->size()));
    h += *o.extra;
  }
  if (o.name) h += *o.name + '\0';
  if (o.comment) h += *o.comment + '\0';
  // Covers the header bytes written before it, so it has to be added last.
  if (o.header_crc) Put16(&h, Crc32(h) & 0xFFFF);
  h += RawDeflate(data);
  Put32(&h, Crc32(data));
  Put32(&h, static_cast<uint32_t>(data.size()));
  return h;
}

namespace {

// Fills in the checksum field of a header block: the sum of its bytes, the
// field itself counted as spaces.
void SetTarChecksum(std::string* b) {
  std::memset(&(*b)[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : *b) sum += c;
  char num[16];
  // The largest sum, 512 * 255 = 130560, is 377000 in octal, so six digits are enough.
  std::snprintf(num, sizeof num, "%06o", sum);
  std::memcpy(&(*b)[148], num, 7);  // six digits and a NUL; the space stays
}

}  // namespace

std::string TarHeaderBlock(const TarEntry& e) {
  std::string b(512, '\0');
  std::memcpy(b.data(), e.name.data(), std::min<size_t>(e.name.size(), 100));
  std::memcpy(&b[100], "0000644", 7);
  std::memcpy(&b[108], "0000000", 7);
  std::memcpy(&b[116], "0000000", 7);
  char num[16];
  // Eleven octal digits, the twelfth byte staying NUL: 600 bytes of data give 00000001130.
  std::snprintf(num, sizeof num, "%011llo",
                static_cast<unsigned long long>(e.size.value_or(
                    static_cast<int64_t>(e.data.size()))));
  std::memcpy(&b[124], num, 11);
  std::memcpy(&b[136], "00000000000", 11);
  b[156] = e.type;
  if (e.gnu) {
    std::memcpy(&b[257], "ustar  ", 8);
  } else {
    // The literal is split because "\000" would be read as one octal escape.
    std::memcpy(&b[257], "ustar\0" "00", 8);
    std::memcpy(&b[345], e.prefix.data(), std::min<size_t>(e.prefix.size(), 155));
  }
  SetTarChecksum(&b);
  return b;
}

namespace {

// Writes width - 1 digits and leaves the field's last byte alone: width 12 turns 8192 into
// 00000020000. The value must fit those digits.
void PutOctal(std::string* b, size_t at, size_t width, int64_t v) {
  char num[32];
  std::snprintf(num, sizeof num, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(v));
  std::memcpy(&(*b)[at], num, width - 1);
}

}  // namespace

std::string GnuSparse(const std::string& name,
                      const std::vector<std::pair<int64_t, std::string>>& runs,
                      int64_t real_size) {
  std::string data;
  for (const auto& run : runs) data += run.second;
  // The header's size field counts the stored runs only; the real size goes in at 483 below.
  TarEntry e = TarFile(name, data, 'S');
  e.gnu = true;
  std::string header = TarHeaderBlock(e);
  std::vector<std::string> blocks{header};
  size_t at = 386, slots = 4;  // the header's own map entries
  for (size_t i = 0; i < runs.size(); ++i) {
    if (slots == 0) {
      // Set in the full block before the next is added. The flag sits right behind the map: 386 +
      // 4 * 24 = 482 in the header, 21 * 24 = 504 in an extension. Exactly four runs add no block.
      blocks.back()[blocks.size() == 1 ? 482 : 504] = 1;  // one more follows
      blocks.emplace_back(512, '\0');
      at = 0;
      slots = 21;
    }
    PutOctal(&blocks.back(), at, 12, runs[i].first);
    PutOctal(&blocks.back(), at + 12, 12,
             static_cast<int64_t>(runs[i].second.size()));
    at += 24;
    --slots;
  }
  std::string& h = blocks.front();
  PutOctal(&h, 483, 12, real_size);
  // The map and real size were written after TarHeaderBlock summed the block, so the sum is taken
  // again.
  SetTarChecksum(&h);
  std::string out;
  for (const std::string& b : blocks) out += b;
  out += data;
  out.append((512 - data.size() % 512) % 512, '\0');
  return out;
}

std::string Tar(const std::vector<TarEntry>& entries, bool end) {
  std::string out;
  for (const TarEntry& e : entries) {
    out += TarHeaderBlock(e);
    out += e.data;
    // Padding follows the data actually present, even when `size` says otherwise. The outer modulo
    // adds none to a full block.
    out.append((512 - e.data.size() % 512) % 512, '\0');
  }
  if (end) out.append(1024, '\0');
  return out;
}

TarEntry PaxEntry(const std::vector<std::pair<std::string, std::string>>& kv,
                  char type) {
  TarEntry e;
  e.name = "PaxHeaders/x";
  e.type = type;
  for (const auto& [k, v] : kv) {
    std::string body = " " + k + "=" + v + "\n";
    // The length counts its own digits, so it is searched for upwards: " path=xy\n" has 9 bytes,
    // 10 fails as 2 + 9 = 11, and 11 fits.
    size_t len = body.size() + 1;
    while (std::to_string(len).size() + body.size() != len) ++len;
    e.data += std::to_string(len) + body;
  }
  return e;
}

std::string Zip(const std::vector<ZipEntrySpec>& entries,
                std::string_view comment, bool zip64) {
  std::string out, dir;
  for (const ZipEntrySpec& e : entries) {
    std::string body = e.method == 8 ? RawDeflate(e.data) : e.data;
    uint32_t crc = Crc32(e.data);
    uint64_t offset = out.size();
    uint16_t flags = e.descriptor ? 8 : 0;
    uint32_t sat = 0xFFFFFFFF;
    // Local header.
    Put32(&out, 0x04034b50);
    Put16(&out, 20);
    Put16(&out, flags);
    Put16(&out, e.method);
    Put32(&out, 0);  // time, date
    // With a descriptor the local header holds zeros; the real values follow the body and also
    // stand in the directory.
    Put32(&out, e.descriptor ? 0 : crc);
    Put32(&out, e.descriptor ? 0 : static_cast<uint32_t>(body.size()));
    Put32(&out, e.descriptor ? 0 : static_cast<uint32_t>(e.data.size()));
    Put16(&out, static_cast<uint32_t>(e.name.size()));
    Put16(&out, 0);
    out += e.name;
    out += body;
    if (e.descriptor) {
      if (e.descriptor_signature) Put32(&out, 0x08074b50);
      Put32(&out, crc);
      Put32(&out, static_cast<uint32_t>(body.size()));
      Put32(&out, static_cast<uint32_t>(e.data.size()));
    }
    // Central-directory record.
    std::string extra;
    if (zip64) {
      Put16(&extra, 1);
      Put16(&extra, 24);
      // Uncompressed size comes first here, while the directory's 32-bit fields start with the
      // compressed one. All three values are present because all three are saturated below.
      Put64(&extra, e.data.size());
      Put64(&extra, body.size());
      Put64(&extra, offset);
    }
    Put32(&dir, 0x02014b50);
    Put16(&dir, static_cast<uint32_t>(e.host) << 8 | 20);
    Put16(&dir, 20);
    Put16(&dir, flags);
    Put16(&dir, e.method);
    Put32(&dir, 0);
    Put32(&dir, crc);
    Put32(&dir, zip64 ? sat : static_cast<uint32_t>(body.size()));
    Put32(&dir, zip64 ? sat : static_cast<uint32_t>(e.data.size()));
    Put16(&dir, static_cast<uint32_t>(e.name.size()));
    Put16(&dir, static_cast<uint32_t>(extra.size()));
    Put16(&dir, 0);  // comment
    Put16(&dir, 0);  // disk
    Put16(&dir, 0);  // internal attributes
    Put32(&dir, e.external_attrs);
    Put32(&dir, zip64 ? sat : static_cast<uint32_t>(offset));
    dir += e.name;
    dir += extra;
  }
  uint64_t dir_offset = out.size();
  out += dir;
  if (zip64) {
    uint64_t end64 = out.size();
    Put32(&out, 0x06064b50);
    // Counts what follows this field: the record's 56 bytes less 12 for signature and size.
    Put64(&out, 44);
    Put16(&out, 45);
    Put16(&out, 45);
    Put32(&out, 0);
    Put32(&out, 0);
    Put64(&out, entries.size());
    Put64(&out, entries.size());
    Put64(&out, dir.size());
    Put64(&out, dir_offset);
    Put32(&out, 0x07064b50);
    Put32(&out, 0);
    Put64(&out, end64);
    Put32(&out, 1);
  }
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  // Saturated values send ZipReader::Open to the locator, which must stand directly before this
  // record.
  Put16(&out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put16(&out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put32(&out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dir.size()));
  Put32(&out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dir_offset));
  Put16(&out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return out;
}

// Prefix, magic and size keep their defaults, so the header records the length of `data`.
TarEntry TarFile(std::string name, std::string data, char type) {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.type = type;
  return e;
}

ZipEntrySpec ZipFile(std::string name, std::string data) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

GzipOptions Named(std::string name) {
  GzipOptions o;
  o.name = std::move(name);
  return o;
}

}  // namespace archive::testing
