/*
 * Checks the reader against gzip streams built in memory and served in small pieces, so that
 * fields straddle the source's reads. Faults in the first header must come out of Open; faults in
 * the data, a trailer or a later member must come out of Read, with the exact message. Many inputs
 * are valid streams cut or altered at a computed byte, so their offsets depend on the header
 * layout: ten fixed bytes, then the optional fields.
 */
#include "archive/gzip_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "archive/test_fixtures.h"

namespace archive {
namespace {

using testing::Drain;
using testing::Gzip;
using testing::GzipOptions;
using testing::PieceStream;

// An empty optional leaves its field out of the header, so each case can turn on just the fields
// it needs.
GzipOptions Opts(std::optional<std::string> name,
                 std::optional<std::string> comment = {},
                 std::optional<std::string> extra = {}, bool header_crc = false) {
  GzipOptions o;
  o.name = std::move(name);
  o.comment = std::move(comment);
  o.extra = std::move(extra);
  o.header_crc = header_crc;
  return o;
}

// The opening's failure message, or "" when it opens.
std::string OpenError(const std::string& bytes) {
  // Pieces of three bytes spread even the fixed ten-byte header over several source reads.
  PieceStream src(bytes, 3);
  base::StatusOr<std::unique_ptr<GzipReader>> r = GzipReader::Open(src);
  return r.ok() ? "" : r.status().message();
}

// The whole header is checked before Open returns.
TEST(GzipReaderTest, HeaderFailures) {
  std::string named = Gzip("x", Opts("tplforge"));
  std::string commented = Gzip("x", Opts({}, "hello"));
  // Ten fixed bytes, two of length and six of payload: a cut at 11 splits the length, and one at
  // 15 leaves three payload bytes.
  std::string extra = Gzip("x", Opts({}, {}, "abcdef"));
  std::string hcrc = Gzip("x", Opts("a", {}, {}, true));
  std::string bad_hcrc = hcrc;
  // The name "a" and its terminator fill bytes 10 and 11, so byte 12 is the first of the header
  // checksum.
  bad_hcrc[12] ^= 1;
  std::string wrong_method = named;
  // Byte 2 is the compression method, and 8 is the only value the reader accepts.
  wrong_method[2] = 9;
  struct Case {
    std::string input, error;
  } cases[] = {
      {"", "EOF"},
      {named.substr(0, 1), "unexpected EOF"},
      {named.substr(0, 9), "unexpected EOF"},
      {"PK\3\4" + std::string(20, 'x'), "gzip: invalid header"},
      {wrong_method, "gzip: invalid header"},
      {extra.substr(0, 11), "unexpected EOF"},  // inside the length
      {extra.substr(0, 15), "unexpected EOF"},  // inside the payload
      {named.substr(0, 10), "EOF"},             // before the name
      {named.substr(0, 14), "EOF"},             // inside the name
      {commented.substr(0, 13), "EOF"},
      {hcrc.substr(0, 13), "unexpected EOF"},
      {bad_hcrc, "gzip: invalid header"},
      {Gzip("x", Opts(std::string(512, 'n'))),
       "gzip: invalid header"},
      {Gzip("x", Opts({}, std::string(512, 'c'))),
       "gzip: invalid header"},
      {Gzip("x", Opts(std::string(511, 'n'))), ""},
      {Gzip("x", Opts({}, std::string(511, 'c'))), ""},
      {hcrc, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenError(c.input), c.error) << c.input.size();
  }
}

TEST(GzipReaderTest, NameIsLatin1InUtf8) {
  // 0xE9 must become C3 A9 and 0xFF, the highest byte, C3 BF.
  PieceStream src(Gzip("data", Opts("tpl\xe9\xff")), 1);
  auto r = GzipReader::Open(src);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)->name(), "tpl\xc3\xa9\xc3\xbf");
  PieceStream none(Gzip("data"), 100);
  auto r2 = GzipReader::Open(none);
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ((*r2)->name(), "");
}

TEST(GzipReaderTest, ReadsAllFieldsAndMembers) {
  std::string big;
  // Each step adds at least one digit, so the text exceeds 200000 bytes and takes more than one
  // Read.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919 % 10007);
  // The first member has every optional field; the last holds no data, so it must add nothing and
  // still have its trailer checked.
  std::string two = Gzip(big, Opts("first", "c", "ex", true)) +
                    Gzip("tail", Opts("second")) + Gzip("");
  for (size_t piece : {1, 7, 100000}) {
    PieceStream src(two, piece);
    auto r = GzipReader::Open(src);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)->name(), "first");
    testing::Drained d = Drain(**r, piece + 5);
    EXPECT_EQ(d.error, "");
    // Compared as a bool so that a mismatch prints the size, not the whole text.
    EXPECT_TRUE(d.data == big + "tail") << d.data.size();
  }
}

// Failures found while reading: the data before them is still yielded.
TEST(GzipReaderTest, ReadFailures) {
  std::string data(5000, 'a');
  std::string ok = Gzip(data);
  std::string bad_crc = ok;
  // The last eight bytes are the CRC and then the length, so this alters the CRC's lowest byte.
  bad_crc[ok.size() - 8] ^= 1;
  std::string bad_len = ok;
  // The last byte is the length's highest, so the stored 5000 becomes 16782216.
  bad_len[ok.size() - 1] ^= 1;
  // The zero flags byte means no optional fields, so the deflate data starts right after these ten
  // bytes.
  std::string corrupt = "\x1f\x8b\x08" + std::string(7, '\0') + "\xff\xff\xff";
  // Ten zero bytes after the trailer make a full header with a wrong magic, while "abc" is too
  // short for a header and is reported as cut before its magic is looked at.
  struct Case {
    std::string input, error;
  } cases[] = {
      {ok, ""},
      {ok.substr(0, 14), "unexpected EOF"},               // in deflate data
      {ok.substr(0, ok.size() - 3), "unexpected EOF"},   // in the trailer
      {bad_crc, "gzip: invalid checksum"},
      {bad_len, "gzip: invalid checksum"},
      {ok + std::string(10, '\0'), "gzip: invalid header"},
      {ok + "abc", "unexpected EOF"},  // a cut header
      {ok + ok.substr(0, 12), "unexpected EOF"},  // a cut second member
      {corrupt, "flate: corrupt input before offset 1"},
  };
  for (const Case& c : cases) {
    PieceStream src(c.input, 64);
    auto r = GzipReader::Open(src);
    ASSERT_TRUE(r.ok());
    testing::Drained d = Drain(**r);
    EXPECT_EQ(d.error, c.error);
    // A failure is sticky.
    if (!c.error.empty()) {
      char b[8];
      auto again = (*r)->Read(b, sizeof b);
      ASSERT_FALSE(again.ok());
      EXPECT_EQ(again.status().message(), c.error);
    }
  }
}

TEST(GzipReaderTest, SourceFailurePassesThrough) {
  // Twenty bytes hold the header and ten bytes of deflate data, so Open succeeds and the failure
  // arrives in Read.
  std::string gz = Gzip(std::string(100000, 'z') + "end");
  PieceStream cut(gz.substr(0, 20), 8, "connection reset by peer");
  auto r = GzipReader::Open(cut);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(Drain(**r).error, "connection reset by peer");
  // Here the source fails inside the header; its message must win over the "unexpected EOF" that
  // two bytes alone would give.
  PieceStream early("\x1f\x8b", 8, "connection reset by peer");
  EXPECT_EQ(GzipReader::Open(early).status().message(),
            "connection reset by peer");
}

}  // namespace
}  // namespace archive
