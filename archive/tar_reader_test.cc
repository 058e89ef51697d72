/*
 * Checks TarReader against archives built in memory. Walk turns a whole archive into one string,
 * errors included, so a case is a pair of archive bytes and expected text. An entry's first letter
 * steers the walk: 'r' has its data drained, while the others are left unread, so that the
 * following Next must find the next header by itself. The cases cover long names, pax records,
 * sparse files and damaged or cut input.
 */
#include "archive/tar_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/test_fixtures.h"

namespace archive {
namespace {

using testing::PaxEntry;
using testing::PieceStream;
using testing::Tar;
using testing::TarEntry;
using testing::TarFile;
using testing::TarHeaderBlock;

// Walks the whole archive: "name:type:data" per entry, reading only the
// entries whose name starts with "r" (the others are passed over), then
// "END" or "ERR:" and the message.
std::string Walk(const std::string& bytes) {
  // Pieces of 100 bytes are smaller than a 512-byte block, so no header arrives in a single read.
  PieceStream src(bytes, 100);
  TarReader tar(src);
  std::string out;
  TarHeader h;
  // The cap turns a reader that never reports an end into a failed comparison instead of a hang.
  for (int i = 0; i < 100; ++i) {
    base::StatusOr<bool> more = tar.Next(&h);
    if (!more.ok()) return out + "ERR:" + more.status().message();
    if (!*more) return out + "END";
    out += h.name + ":" + h.typeflag + ":";
    if (!h.name.empty() && h.name[0] == 'r') {
      // A data error returns before the bar is added, so "rh:0:...ERR:" failed in the data and
      // "skip:0:|ERR:" in the following Next.
      testing::Drained d = testing::Drain(tar, 3);
      out += d.data;
      if (!d.error.empty()) return out + "ERR:" + d.error;
    }
    out += "|";
  }
  return out + "TOO MANY";
}

TEST(TarReaderTest, NamesAndData) {
  TarEntry prefixed = TarFile("tplforge", "p");
  prefixed.prefix = "rdir/sub";
  TarEntry gnu = TarFile("rgnu", "g");
  gnu.gnu = true;
  gnu.prefix = "ignored";  // GNU headers have no prefix field
  // An 'L' entry's data is the name of the entry after it, without the closing NUL. The 300
  // letters replace "cut", and as they do not begin with 'r' the data stays unread.
  TarEntry long_name = TarFile("././@LongLink", std::string(300, 'L') + '\0', 'L');
  TarEntry ustar_long = TarFile("cut", "long data");
  std::string pax_path = "r/" + std::string(200, 'P');
  // 2000 bytes fill three blocks and 464 bytes of a fourth, so the reader must also pass 48 bytes
  // of padding.
  std::string big(2000, 'b');
  // The data of rsparse opens with its map, "1\n1\n1\n": one run, at offset 1, of 1 byte. Zeros
  // fill the block, the stored "s" follows, and the real size of 4 gives zero, 's', zero, zero.
  struct Case {
    std::string archive, walk;
  } cases[] = {
      {Tar({TarFile("rone", "1"), TarFile("dir/", "", '5'), TarFile("skip", big),
            TarFile("rtwo", big)}),
       "rone:0:1|dir/:5:|skip:0:|rtwo:0:" + big + "|END"},
      {Tar({prefixed, gnu}), "rdir/sub/tplforge:0:p|rgnu:0:g|END"},
      {Tar({long_name, ustar_long}), std::string(300, 'L') + ":0:|END"},
      {Tar({PaxEntry({{"path", pax_path}, {"mtime", "1.5"}}), TarFile("x", "pd"),
            TarFile("rnext", "n")}),
       pax_path + ":0:pd|rnext:0:n|END"},
      // Global records apply to no entry that is told.
      {Tar({PaxEntry({{"path", "rglobal"}}, 'g'), TarFile("rfile", "f")}),
       "rfile:0:f|END"},
      // A pax size overrides the header's.
      {Tar({PaxEntry({{"size", "3"}}), TarFile("rsized", "abc")}),
       "rsized:0:abc|END"},
      {Tar({PaxEntry({{"GNU.sparse.major", "1"}, {"GNU.sparse.realsize", "4"}}),
            TarFile("rsparse", "1\n1\n1\n" + std::string(506, '\0') + "s")}),
       "rsparse:S:" + std::string("\0s\0\0", 4) + "|END"},
      // Links carry no data blocks whatever their size field says.
      {Tar({TarFile("link", "", '2'), TarFile("rafter", "a")}),
       "link:2:|rafter:0:a|END"},
      // Ends: no zero block, one zero block, two.
      {Tar({TarFile("ra", "a")}, false), "ra:0:a|END"},
      {Tar({TarFile("ra", "a")}, false) + std::string(512, '\0'), "ra:0:a|END"},
      {"", "END"},
      {std::string(1024, '\0') + "garbage after the end", "END"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.archive), c.walk);
}

TEST(TarReaderTest, Failures) {
  // Header 512, data 600 and padding 424 make 1536 bytes without end blocks. Cut at 700, it keeps
  // 188 data bytes, which are handed out before the error.
  std::string one = Tar({TarFile("ra", std::string(600, 'a'))}, false);
  std::string bad_sum = one;
  // Changing one bit of the name moves the byte sum by one while the stored checksum stays.
  bad_sum[0] ^= 1;
  TarEntry huge = TarFile("rh", "");
  huge.size = int64_t{1} << 40;
  TarEntry bad_pax = PaxEntry({{"path", "x"}});
  // The record is "9 path=x\n", nine bytes long. With 8 as its length it ends at the 'x' instead
  // of the newline.
  bad_pax.data[0] = '8';
  TarEntry nul_path = PaxEntry({{"path", std::string("a\0b", 3)}});
  std::string b256 = TarHeaderBlock(TarFile("rb", ""));
  // Base-256 size of 2, then the checksum rewritten.
  std::memset(&b256[124], 0, 12);
  // The set top bit marks a binary number instead of octal digits; the field runs from 124 to 135,
  // so its last byte holds the 2.
  b256[124] = '\x80';
  b256[135] = 2;
  std::memset(&b256[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char ch : b256) sum += ch;
  std::snprintf(&b256[148], 8, "%06o", sum);
  std::string neg = b256;
  neg[124] = '\xff';
  // A lone zero block ends the archive only if the input ends there too: a header after it is
  // invalid, and a second block cut at 100 bytes is an unexpected end.
  struct Case {
    std::string archive, walk;
  } cases[] = {
      {bad_sum, "ERR:archive/tar: invalid tar header"},
      {std::string(512, 'x'), "ERR:archive/tar: invalid tar header"},
      {one + std::string(512, '\0') + one,
       "ra:0:" + std::string(600, 'a') + "|ERR:archive/tar: invalid tar header"},
      {one.substr(0, 100), "ERR:unexpected EOF"},
      {one + std::string(512, '\0') + std::string(100, '\0'),
       "ra:0:" + std::string(600, 'a') + "|ERR:unexpected EOF"},
      {one.substr(0, 700), "ra:0:" + std::string(188, 'a') + "ERR:unexpected EOF"},
      {Tar({TarFile("skip", std::string(600, 's'))}).substr(0, 700),
       "skip:0:|ERR:unexpected EOF"},
      {Tar({huge}), "rh:0:" + std::string(1024, '\0') + "ERR:unexpected EOF"},
      {Tar({bad_pax, TarFile("a", "")}), "ERR:archive/tar: invalid tar header"},
      {Tar({nul_path, TarFile("a", "")}), "ERR:archive/tar: invalid tar header"},
      {Tar({TarFile("LL", std::string(kMaxTarSpecialEntry + 1, 'n'), 'L')}),
       "ERR:archive/tar: header field too long"},
      {b256 + "xy" + std::string(510, '\0'), "rb:0:xy|END"},
      {neg, "ERR:archive/tar: invalid tar header"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.archive), c.walk);
}

// Sparse files of every GNU form are told as 'S' entries and passed over
// whole, however many data runs their map holds.
TEST(TarReaderTest, GnuSparseEntries) {
  // Runs of whole blocks, as GNU tar writes them.
  auto runs = [](int n) {
    std::vector<std::pair<int64_t, std::string>> r;
    for (int i = 0; i < n; ++i) r.push_back({i * 8192, std::string(512, 'a' + i % 26)});
    return r;
  };
  // The reader finds this header only if it has skipped exactly the extension blocks and the
  // stored data.
  std::string after = Tar({TarFile("rafter", "a")});
  // Ten runs need one extension block, at bytes 512 to 1023. Cutting at 700 leaves 188 bytes of
  // it, and Next fails before the entry is told.
  std::string cut = testing::GnuSparse("s", runs(10), 100000);
  // The header holds four runs and an extension block 21, so 3, 10 and 30 runs need 0, 1 and 2
  // extension blocks. In form 1.0 the map text is 14 bytes and 498 zeros complete its block.
  struct Case {
    std::string archive, walk;
  } cases[] = {
      // Map in the header only, in one extension block, in two.
      {testing::GnuSparse("s3", runs(3), 30000) + after, "s3:S:|rafter:0:a|END"},
      {testing::GnuSparse("s10", runs(10), 100000) + after, "s10:S:|rafter:0:a|END"},
      {testing::GnuSparse("s30", runs(30), 300000) + after, "s30:S:|rafter:0:a|END"},
      // Pax forms 0.0, 0.1 and 1.0 (whose map is part of the data).
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.numblocks", "2"},
                      {"GNU.sparse.offset", "0"}, {"GNU.sparse.numbytes", "3"},
                      {"GNU.sparse.offset", "10000"}, {"GNU.sparse.numbytes", "2"}}),
            TarFile("p00", "aaabb"), TarFile("rafter", "a")}),
       "p00:S:|rafter:0:a|END"},
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.numblocks", "2"},
                      {"GNU.sparse.map", "0,3,10000,2"}}),
            TarFile("p01", "aaabb"), TarFile("rafter", "a")}),
       "p01:S:|rafter:0:a|END"},
      {Tar({PaxEntry({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"},
                      {"GNU.sparse.name", "p10"}, {"GNU.sparse.realsize", "20000"}}),
            TarFile("GNUSparseFile.0/p10",
                    "2\n0\n3\n10000\n2\n" + std::string(498, '\0') + "aaabb"),
            TarFile("rafter", "a")}),
       "p10:S:|rafter:0:a|END"},
      // Cut inside the extension block.
      {cut.substr(0, 700), "ERR:unexpected EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.archive), c.walk);
}

// Read, a sparse file yields its real size: the runs' data in place, holes
// as zeros, up to the end.
TEST(TarReaderTest, GnuSparseFilesReadWhole) {
  std::vector<std::pair<int64_t, std::string>> runs;
  std::string whole(40000, '\0');
  for (int i = 0; i < 30; ++i) {
    // Offsets 7, 1031, 2055 and so on lie off the block boundaries. The last run ends at 29703 +
    // 512 = 30215, leaving a hole up to 40000.
    runs.push_back({i * 1024 + 7, std::string(512, 'a' + i % 26)});
    whole.replace(i * 1024 + 7, 512, runs.back().second);
  }
  std::string pax_whole(20000, '\0');
  // The three pax forms below describe this same file: five stored bytes, "aaabb", placed at
  // offsets 0 and 10000.
  pax_whole.replace(0, 3, "aaa");
  pax_whole.replace(10000, 2, "bb");
  const std::pair<std::string, std::string> map_records[] = {
      {"GNU.sparse.map", "0,3,10000,2"},
  };
  // Next refuses the bad maps, so no name is told. With a real size of 100 the run 99,2 ends at
  // 101; lengths 3 and 9 ask for 12 bytes where 5 are stored; a count of 2 is followed by a single
  // pair.
  struct Case {
    std::string archive, walk;
  } cases[] = {
      {testing::GnuSparse("rold", runs, 40000), "rold:S:" + whole + "|END"},
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.offset", "0"},
                      {"GNU.sparse.numbytes", "3"}, {"GNU.sparse.offset", "10000"},
                      {"GNU.sparse.numbytes", "2"}}),
            TarFile("rp00", "aaabb")}),
       "rp00:S:" + pax_whole + "|END"},
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, map_records[0]}),
            TarFile("rp01", "aaabb")}),
       "rp01:S:" + pax_whole + "|END"},
      {Tar({PaxEntry({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"},
                      {"GNU.sparse.name", "rp10"}, {"GNU.sparse.realsize", "20000"}}),
            TarFile("GNUSparseFile.0/rp10",
                    "2\n0\n3\n10000\n2\n" + std::string(498, '\0') + "aaabb")}),
       "rp10:S:" + pax_whole + "|END"},
      // Maps that do not fit the data: runs out of order, past the real
      // size, adding up to more than is stored; a map cut short.
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.map", "10000,2,0,3"}}),
            TarFile("rbad", "aaabb")}),
       "ERR:archive/tar: invalid tar header"},
      {Tar({PaxEntry({{"GNU.sparse.size", "100"}, {"GNU.sparse.map", "0,3,99,2"}}),
            TarFile("rbad", "aaabb")}),
       "ERR:archive/tar: invalid tar header"},
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.map", "0,3,10000,9"}}),
            TarFile("rbad", "aaabb")}),
       "ERR:archive/tar: invalid tar header"},
      {Tar({PaxEntry({{"GNU.sparse.size", "20000"}, {"GNU.sparse.offset", "0"}}),
            TarFile("rbad", "aaabb")}),
       "ERR:archive/tar: invalid tar header"},
      {Tar({PaxEntry({{"GNU.sparse.major", "1"}, {"GNU.sparse.realsize", "9"}}),
            TarFile("rbad", "2\n0\n3\n")}),
       "ERR:archive/tar: invalid tar header"},
      {Tar({PaxEntry({{"GNU.sparse.major", "1"}, {"GNU.sparse.realsize", "9"}}),
            TarFile("rbad", "99999999\n" + std::string(503, '\0'))}),
       "ERR:archive/tar: header field too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.archive), c.walk) << c.walk.substr(0, 40);
}

TEST(TarReaderTest, SignedChecksumIsAccepted) {
  // The byte 0xE9 counts as 233 unsigned but -23 signed, so the two sums differ by 256, and the
  // signed one is stored below.
  std::string b = TarHeaderBlock(TarFile("r\xe9", "", '0'));
  std::memset(&b[148], ' ', 8);
  int sum = 0;
  for (char ch : b) sum += static_cast<signed char>(ch);
  std::snprintf(&b[148], 8, "%06o", sum);
  EXPECT_EQ(Walk(b), "r\xe9:0:|END");
}

TEST(TarReaderTest, ThousandsOfEntries) {
  std::vector<TarEntry> many;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%d", i);
    many.push_back(TarFile(name, "d"));
  }
  // Walk stops after 100 entries, so this test has its own loop. The data is never read here, and
  // each Next has to pass it.
  PieceStream src(Tar(many), 4096);
  TarReader tar(src);
  TarHeader h;
  int n = 0;
  for (;;) {
    base::StatusOr<bool> more = tar.Next(&h);
    ASSERT_TRUE(more.ok());
    if (!*more) break;
    ++n;
  }
  EXPECT_EQ(n, 3000);
}

}  // namespace
}  // namespace archive
