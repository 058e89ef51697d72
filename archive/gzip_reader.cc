// This file's external interface is just GzipReader.
#include "archive/gzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace archive {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

// Header flags (RFC 1952).
constexpr unsigned char kFlagHcrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;

base::Status Error(const char* msg) { return base::Status::Error(msg); }

// Extends a running checksum: pass 0 to start and the previous result to continue. zlib takes the
// length as uInt, so a longer range is fed in steps of at most 1 GiB.
uint32_t Crc(uint32_t crc, const char* p, size_t n) {
  while (n > 0) {
    uInt k = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(p), k));
    p += k;
    n -= k;
  }
  return crc;
}

// Least significant byte first: 78 56 34 12 gives 0x12345678. Each byte is widened before its
// shift, so the top one cannot overflow an int.
uint32_t Le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

}  // namespace

GzipReader::GzipReader(base::InputStream& src)
    : src_(src), buf_(new char[kBufferSize]) {}

base::StatusOr<std::unique_ptr<GzipReader>> GzipReader::Open(
    base::InputStream& src) {
  std::unique_ptr<GzipReader> r(new GzipReader(src));
  bool none = false;
  base::Status s = r->ReadHeader(&r->name_, &none);
  if (!s.ok()) return s;
  // A source with no bytes at all is an error here, while the same flag after a trailer is the
  // normal end.
  if (none) return Error("EOF");
  return r;
}

base::StatusOr<bool> GzipReader::Fill() {
  // Refilling overwrites the buffer from its start, so it must wait until every buffered byte has
  // been taken.
  if (pos_ < end_) return true;
  if (src_done_) return false;
  base::StatusOr<size_t> n = src_.Read(buf_.get(), kBufferSize);
  if (!n.ok()) return n.status();
  pos_ = 0;
  end_ = *n;
  // The end is remembered, so the source is not asked again once it has returned 0.
  if (*n == 0) src_done_ = true;
  return *n > 0;
}

// Header and trailer bytes come through the same buffer as the compressed data, which keeps one
// position for both. A short count is no failure here; the callers turn it into their own message.
base::StatusOr<size_t> GzipReader::ReadUpTo(char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    base::StatusOr<bool> more = Fill();
    if (!more.ok()) return more.status();
    if (!*more) break;
    size_t k = std::min(n - got, end_ - pos_);
    std::memcpy(out + got, buf_.get() + pos_, k);
    pos_ += k;
    got += k;
  }
  return got;
}

base::Status GzipReader::ReadHeaderString(std::string* out, uint32_t* crc) {
  out->clear();
  for (size_t len = 0;; ++len) {
    char c;
    base::StatusOr<size_t> n = ReadUpTo(&c, 1);
    if (!n.ok()) return n.status();
    // A stream cut inside a name or comment ends plainly, as a text that
    // lacks its terminator.
    if (*n == 0) return Error("EOF");
    *crc = Crc(*crc, &c, 1);
    if (c == '\0') return base::Status();
    // `len` counts the bytes before this one. After 511 text bytes a terminator has already
    // returned above, so only a 512th text byte fails here.
    if (len == kMaxGzipHeaderString) return Error("gzip: invalid header");
    // ISO 8859-1 code points are the byte values; above 0x7F they take two
    // bytes in UTF-8.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out->push_back(c);
    } else {
      // For example 0xE9 becomes 0xC3 0xA9: its top two bits go into the first byte, its low six
      // into the second.
      out->push_back(static_cast<char>(0xC0 | (b >> 6)));
      out->push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
}

base::Status GzipReader::ReadHeader(std::string* name, bool* none) {
  *none = false;
  unsigned char h[10];
  base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(h), sizeof h);
  if (!n.ok()) return n.status();
  if (*n == 0) {
    *none = true;
    return base::Status();
  }
  if (*n < sizeof h) return Error("unexpected EOF");
  if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8) {
    return Error("gzip: invalid header");
  }
  // The header checksum covers everything before it, so this value is carried through each
  // optional field, length bytes and string terminators included.
  uint32_t crc = Crc(0, reinterpret_cast<char*>(h), sizeof h);
  unsigned char flags = h[3];
  // The optional fields carry no tags, so they must be read in the format's fixed order: extra,
  // name, comment, checksum.
  if (flags & kFlagExtra) {
    unsigned char len[2];
    n = ReadUpTo(reinterpret_cast<char*>(len), 2);
    if (!n.ok()) return n.status();
    if (*n < 2) return Error("unexpected EOF");
    crc = Crc(crc, reinterpret_cast<char*>(len), 2);
    // Low byte first, at most 65535. The payload is only checksummed and dropped, in pieces of up
    // to 1 KiB.
    size_t left = len[0] | len[1] << 8;
    char skip[1024];
    while (left > 0) {
      size_t want = std::min(left, sizeof skip);
      n = ReadUpTo(skip, want);
      if (!n.ok()) return n.status();
      if (*n < want) return Error("unexpected EOF");
      crc = Crc(crc, skip, want);
      left -= want;
    }
  }
  std::string ignored;
  if (flags & kFlagName) {
    base::Status s = ReadHeaderString(name, &crc);
    if (!s.ok()) return s;
  } else {
    name->clear();
  }
  if (flags & kFlagComment) {
    base::Status s = ReadHeaderString(&ignored, &crc);
    if (!s.ok()) return s;
  }
  if (flags & kFlagHcrc) {
    unsigned char sum[2];
    n = ReadUpTo(reinterpret_cast<char*>(sum), 2);
    if (!n.ok()) return n.status();
    if (*n < 2) return Error("unexpected EOF");
    // Only the low 16 bits of the CRC-32 are stored.
    if (static_cast<uint32_t>(sum[0] | sum[1] << 8) != (crc & 0xFFFF)) {
      return Error("gzip: invalid header");
    }
  }
  // Each member is a deflate stream of its own with its own checksum and length, so nothing may
  // carry over from the previous one.
  inflater_.Reset();
  crc_ = 0;
  size_ = 0;
  return base::Status();
}

base::Status GzipReader::ReadTrailer() {
  unsigned char t[8];
  base::StatusOr<size_t> n = ReadUpTo(reinterpret_cast<char*>(t), sizeof t);
  if (!n.ok()) return n.status();
  if (*n < sizeof t) return Error("unexpected EOF");
  // The stored length wraps just as size_ does: a member of 2^32 + 5 bytes matches a stored 5.
  if (Le32(t) != crc_ || Le32(t + 4) != size_) {
    return Error("gzip: invalid checksum");
  }
  return base::Status();
}

base::Status GzipReader::Fail(base::Status s) {
  state_ = State::kFailed;
  failure_ = s;
  return s;
}

base::StatusOr<size_t> GzipReader::Read(char* buf, size_t n) {
  for (;;) {
    switch (state_) {
      case State::kFailed:
        return failure_;
      case State::kEnd:
        return size_t{0};
      case State::kData: {
        // Without this return the inflater would produce nothing for n == 0 and the loop would
        // never leave this state.
        if (n == 0) return size_t{0};
        base::StatusOr<bool> more = Fill();
        if (!more.ok()) return Fail(more.status());
        if (!*more) return Fail(Error("unexpected EOF"));
        std::string_view in(buf_.get() + pos_, end_ - pos_);
        base::StatusOr<Inflater::Result> r = inflater_.Inflate(&in, buf, n);
        // The inflater shortens `in` by what it consumed. If end_ is 100 and 40 bytes are left,
        // pos_ becomes 60, and those 40 may already hold the trailer.
        pos_ = end_ - in.size();
        if (!r.ok()) return Fail(r.status());
        crc_ = Crc(crc_, buf, r->produced);
        size_ += static_cast<uint32_t>(r->produced);
        // The state changes before the last bytes are returned, so the trailer is checked by the
        // next Read. A caller therefore has all of a member's data before it learns of a wrong
        // checksum, and must read to the end to know the data is good.
        if (r->done) state_ = State::kTrailer;
        if (r->produced > 0) return r->produced;
        // Input was used up without output, or the member ended with none: go round again, since
        // returning 0 would mean the end of the data.
        break;
      }
      case State::kTrailer: {
        base::Status s = ReadTrailer();
        if (!s.ok()) return Fail(s);
        // The next member's name is not kept: only the first one is told.
        std::string next_name;
        bool none = false;
        s = ReadHeader(&next_name, &none);
        if (!s.ok()) return Fail(s);
        state_ = none ? State::kEnd : State::kData;
        break;
      }
    }
  }
}

}  // namespace archive
