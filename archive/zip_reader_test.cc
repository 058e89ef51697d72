/*
 * Builds archives in memory, overwrites chosen bytes in them and checks what ZipReader makes of
 * the result. The record finders and Put32 reach header fields by their fixed offsets in the zip
 * format. OpenError and ReadEntry then turn the outcome into one string, so a table can hold
 * successes and failures side by side. ReadEntry opens the archive anew on each call, so no reader
 * state passes from one check to the next.
 */
#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/test_fixtures.h"

namespace archive {
namespace {

using testing::Zip;
using testing::ZipEntrySpec;

// Method 8 is deflate and 0 is stored, the two zip methods the tests build with.
ZipEntrySpec Entry(std::string name, std::string data, uint16_t method = 8) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

// Overwrites four bytes in little-endian order, as zip fields are stored: 1234 is 0x4D2 and
// becomes D2 04 00 00. The string does not grow, so at + 3 must lie inside it.
void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// Offsets of the records of an archive built by Zip() without zip64.
size_t EndRecord(const std::string& z) { return z.rfind("PK\5\6"); }
// Counts from 0. The record must exist: a failed search gives npos, and npos + 4 wraps round to 3,
// which would restart the search near the front.
size_t DirRecord(const std::string& z, int nth) {
  size_t at = z.find("PK\1\2");
  while (nth-- > 0) at = z.find("PK\1\2", at + 4);
  return at;
}

// An empty result means the archive opened.
std::string OpenError(const std::string& z) {
  auto r = ZipReader::Open(z);
  return r.ok() ? "" : r.status().message();
}

// The data of entry `i`, or "ERR:" and the message.
std::string ReadEntry(const std::string& z, size_t i) {
  auto r = ZipReader::Open(z);
  if (!r.ok()) return "OPEN:" + r.status().message();
  auto s = r->OpenEntry(r->entries().at(i));
  if (!s.ok()) return "ERR:" + s.status().message();
  testing::Drained d = testing::Drain(**s, 1000);
  // An error replaces the data read before it, so a caller sees one or the other.
  return d.error.empty() ? d.data : "ERR:" + d.error;
}

TEST(ZipReaderTest, EntriesInDirectoryOrder) {
  std::string data(100000, 'e');
  // Both rounds expect the same entries and data, so the zip64 records must not change what a
  // reader sees.
  for (bool zip64 : {false, true}) {
    ZipEntrySpec dd = Entry("with/descriptor", data);
    dd.descriptor = true;
    ZipEntrySpec dd_bare = Entry("bare", "no signature");
    dd_bare.descriptor = true;
    // The signature before a data descriptor is optional in the zip format, so both forms have to
    // be read.
    dd_bare.descriptor_signature = false;
    std::string z = Zip({Entry("README.md", "hi", 0), Entry("bin/tplforge", data),
                         dd, dd_bare},
                        "a comment", zip64);
    auto r = ZipReader::Open(z);
    ASSERT_TRUE(r.ok()) << r.status().message();
    ASSERT_EQ(r->entries().size(), 4u);
    EXPECT_EQ(r->entries()[0].name, "README.md");
    EXPECT_EQ(r->entries()[1].name, "bin/tplforge");
    EXPECT_EQ(ReadEntry(z, 0), "hi");
    EXPECT_EQ(ReadEntry(z, 1), data);
    EXPECT_EQ(ReadEntry(z, 2), data);
    EXPECT_EQ(ReadEntry(z, 3), "no signature");
  }
}

// A trailing slash in the name makes a directory even when the mode says regular file. Otherwise
// the host decides which attribute bits count: 3 and 19 use the Unix mode in the upper 16 bits, 0,
// 11 and 14 use bit 0x10, and 7 uses neither. A symbolic link is neither a directory nor regular.
TEST(ZipReaderTest, DirectoryRule) {
  struct Case {
    std::string name;
    uint8_t host;
    uint32_t attrs;
    bool dir, regular;
  } cases[] = {
      {"d/", 3, 0100644u << 16, true, false},
      {"d", 3, 040755u << 16, true, false},
      {"d", 19, 040755u << 16, true, false},
      {"d", 0, 0x10, true, false},
      {"d", 11, 0x10, true, false},
      {"d", 14, 0x10, true, false},
      {"d", 3, 0x10, false, true},           // DOS bit means nothing on Unix
      {"d", 0, 040755u << 16, false, true},  // nor the Unix type on FAT
      {"d", 7, 0x10 | 040755u << 16, false, true},
      {"link", 3, 0120777u << 16, false, false},
      {"f", 3, 0, false, true},
  };
  for (const Case& c : cases) {
    ZipEntry e;
    e.name = c.name;
    // The host sits in the high byte: host 3 gives 3 * 256 + 20 = 788.
    e.creator_version = static_cast<uint16_t>(c.host << 8 | 20);
    e.external_attrs = c.attrs;
    EXPECT_EQ(e.IsDirectory(), c.dir) << c.name << " host " << int{c.host};
    EXPECT_EQ(e.IsRegular(), c.regular) << c.name << " host " << int{c.host};
  }
}

TEST(ZipReaderTest, OpenFailures) {
  std::string z = Zip({Entry("a", "aaaa"), Entry("b", "bbbb")});
  size_t end = EndRecord(z);
  std::string long_comment = z;
  // Offset 20 of the end record is the comment length. It now promises 5 bytes where the archive
  // has none left.
  long_comment[end + 20] = 5;
  std::string count = z;
  // Offset 10 is the total entry count, here 3 for a directory of two.
  count[end + 10] = 3;
  std::string impossible = z;
  // The low byte comes first, so FF 7F reads as 0x7FFF, the 32767 in the expected message.
  impossible[end + 10] = static_cast<char>(0xFF);
  impossible[end + 11] = 0x7F;
  std::string outside = z;
  // Offset 16 is where the directory starts; the archive's own size points just past its last
  // byte.
  Put32(&outside, end + 16, static_cast<uint32_t>(z.size()));
  std::string cut_dir = z;
  // From here 10 bytes remain before the 22-byte end record, 32 in all, fewer than the 46 of a
  // directory header's fixed part. The signature written next makes the missing length the thing
  // that fails.
  Put32(&cut_dir, end + 16, static_cast<uint32_t>(end - 10));
  cut_dir.replace(end - 10, 4, "PK\1\2");
  std::string no_locator = Zip({Entry("a", "a")}, "", true);
  no_locator[no_locator.rfind("PK\6\7") + 1] = 'X';
  std::string bad_end64 = Zip({Entry("a", "a")}, "", true);
  // The locator stays intact and leads to a record whose signature no longer matches.
  bad_end64[bad_end64.rfind("PK\6\6") + 1] = 'X';
  struct Case {
    std::string zip, error;
  } cases[] = {
      {"", "zip: not a valid zip file"},
      {"not a zip file at all, no", "zip: not a valid zip file"},
      {long_comment, "zip: invalid comment length"},
      {count, "zip: not a valid zip file"},
      {impossible, "zip: TOC declares impossible 32767 files in " +
                       std::to_string(z.size()) + " byte zip"},
      {outside, "zip: not a valid zip file"},
      {cut_dir, "unexpected EOF"},
      // Without the locator the saturated 32-bit values stand.
      {no_locator, "zip: TOC declares impossible 65535 files in " +
                       std::to_string(no_locator.size()) + " byte zip"},
      {bad_end64, "zip: not a valid zip file"},
      {Zip({}), ""},
      {z + "trailing bytes", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.zip), c.error);
}

TEST(ZipReaderTest, CommentHoldingASignatureIsPassedOver) {
  // The comment is 4 + 16 + 2 = 22 bytes, a full end record in shape, and its last two bytes claim
  // a comment of 65535 bytes. That cannot fit, so the search has to go on to the real record.
  std::string fake = "PK\5\6" + std::string(16, '\0') + "\xff\xff";
  std::string z = Zip({Entry("a", "x")}, fake);
  EXPECT_EQ(ReadEntry(z, 0), "x");
}

TEST(ZipReaderTest, EntryFailures) {
  std::string data(5000, 'd');
  std::string z = Zip({Entry("a", data)});
  size_t dir = DirRecord(z, 0);
  // Works on a copy, so each case carries one change to an otherwise good archive. The offsets
  // used below are fields of the directory header: 16 is the CRC, 20 the compressed size, 24 the
  // uncompressed size and 42 the local header's offset.
  auto patched = [&](size_t at, uint32_t v) {
    std::string c = z;
    Put32(&c, at, v);
    return c;
  };
  std::string method12 = z;
  method12[dir + 10] = 12;
  std::string corrupt = z;
  // The low three bits of 0xFF mark a final block of type 3, which deflate reserves, so decoding
  // fails at once.
  corrupt[31] = static_cast<char>(0xFF);  // first byte of the deflate data
  corrupt[32] = static_cast<char>(0xFF);
  ZipEntrySpec dd = Entry("a", data);
  dd.descriptor = true;
  std::string bad_descriptor = Zip({dd});
  // Flips one bit of the CRC that follows the 4-byte signature. The directory keeps the right CRC,
  // so the error shows that the descriptor is compared too.
  bad_descriptor[bad_descriptor.find("PK\7\x08") + 4] ^= 1;
  ZipEntrySpec zero = Entry("a", data);
  std::string zero_crc = Zip({zero});
  Put32(&zero_crc, DirRecord(zero_crc, 0) + 16, 0);
  uint32_t csize = static_cast<uint32_t>(testing::RawDeflate(data).size());
  struct Case {
    std::string zip, result;
  } cases[] = {
      {patched(dir + 42, static_cast<uint32_t>(z.size() - 10)), "ERR:EOF"},
      {patched(dir + 42, 0xFFFFFFF0), "ERR:EOF"},
      {patched(dir + 42, 1), "ERR:zip: not a valid zip file"},
      {method12, "ERR:zip: unsupported compression algorithm"},
      {patched(dir + 16, 1234), "ERR:zip: checksum error"},
      {zero_crc, data},  // a recorded 0 is not compared
      {patched(dir + 24, 4999), "ERR:unexpected EOF"},  // data runs past
      {patched(dir + 24, 5001), "ERR:unexpected EOF"},  // data ends short
      {patched(dir + 20, csize / 2), "ERR:unexpected EOF"},
      {corrupt, "ERR:flate: corrupt input before offset 1"},
      {bad_descriptor, "ERR:zip: checksum error"},
  };
  for (const Case& c : cases) {
    std::string got = ReadEntry(c.zip, 0);
    // Only the first 200 characters are compared, which keeps a mismatch from printing 5000 bytes;
    // the length of longer data is not checked here.
    EXPECT_EQ(got.substr(0, 200), c.result.substr(0, 200));
  }
}

TEST(ZipReaderTest, StoredEntryLyingAboutItsSize) {
  std::string z = Zip({Entry("a", "12345", 0)});
  size_t dir = DirRecord(z, 0);
  std::string big = z;
  // Both sizes change together because stored data has equal compressed and uncompressed sizes.
  Put32(&big, dir + 20, 0x7FFFFFFF);  // runs past the data
  Put32(&big, dir + 24, 0x7FFFFFFF);
  EXPECT_EQ(ReadEntry(big, 0), "ERR:unexpected EOF");
}

// A bomb: a few kilobytes that inflate to far more than recorded stop at
// the recorded size.
TEST(ZipReaderTest, BombStopsAtTheRecordedSize) {
  std::string z = Zip({Entry("a", std::string(50 << 20, '\0'))});
  Put32(&z, DirRecord(z, 0) + 24, 1000);
  auto r = ZipReader::Open(z);
  ASSERT_TRUE(r.ok());
  auto s = r->OpenEntry(r->entries()[0]);
  ASSERT_TRUE(s.ok());
  // The buffer holds far more than the 1000 recorded bytes, so the stop must come from the stream
  // and not from a small read.
  std::string buf(1 << 20, '\0');
  size_t total = 0;
  for (;;) {
    auto n = (*s)->Read(buf.data(), buf.size());
    if (!n.ok()) {
      EXPECT_EQ(n.status().message(), "unexpected EOF");
      break;
    }
    // A return of 0 would mean a normal end, but the cut must show up as an error, which is the
    // loop's one regular way out.
    ASSERT_GT(*n, 0u);
    total += *n;
  }
  EXPECT_EQ(total, 1000u);
}

TEST(ZipReaderTest, ThousandsOfEntriesWithOddNames) {
  std::vector<ZipEntrySpec> many;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "../x%d", i);
    many.push_back(Entry(name, "d", 0));
  }
  // The length is given because the name holds a NUL: without it the string would end after 9 of
  // its 13 bytes.
  many.push_back(Entry(std::string("/abs\\name\0nul", 13), "n", 0));
  std::string z = Zip(many);
  auto r = ZipReader::Open(z);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->entries().size(), 3001u);
  // Names come back byte for byte, with "..", a leading slash, a backslash and a NUL left in
  // place.
  EXPECT_EQ(r->entries().back().name, std::string("/abs\\name\0nul", 13));
  EXPECT_EQ(ReadEntry(z, 3000), "n");
}

}  // namespace
}  // namespace archive
