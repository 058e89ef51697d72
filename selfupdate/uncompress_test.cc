/*
 * Runs uncompress over small archives built in memory and compares what it returns, what its
 * stream yields and how that stream ends. Unpack does this for the tests and gathers the results
 * in an Outcome. That keeps two kinds of failure apart: error for those found before uncompress
 * returns, read_error for those met while the stream is drained.
 */
#include "selfupdate/uncompress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/test_fixtures.h"

namespace selfupdate {
namespace {

using archive::testing::Gzip;
using archive::testing::GzipOptions;
using archive::testing::PieceStream;
using archive::testing::Tar;
using archive::testing::TarEntry;
using archive::testing::Named;
using archive::testing::TarFile;
using archive::testing::Zip;
using archive::testing::ZipFile;
using archive::testing::ZipEntrySpec;

// When error is set, Unpack returns early, so data and read_error stay empty.
struct Outcome {
  std::string error;       // of uncompress itself
  size_t read_before = 0;  // bytes taken from the download before it returned
  std::string data;        // what the stream yields
  std::string read_error;  // how reading the stream ended
};

Outcome Unpack(const std::string& url, const std::string& body,
            const std::string& cmd = "tplforge",
            std::optional<std::string> failure = std::nullopt,
            size_t max_zip = kMaxZipDownloadBytes) {
  PieceStream src(body, 1000, failure);
  Outcome o;
  auto s = uncompress(src, url, cmd, max_zip);
  // Taken before the stream is drained, so it counts only what uncompress itself read: nothing for
  // a bare download, the whole body for a zip.
  o.read_before = src.consumed();
  if (!s.ok()) {
    o.error = s.status().message();
    return o;
  }
  archive::testing::Drained d = archive::testing::Drain(**s);
  o.data = d.data;
  o.read_error = d.error;
  return o;
}

// The body is no archive of any form, so the error tells which reader was chosen, and a bare
// download gives the text back. The ending must match exactly: other letter case, or a query or
// fragment behind it, makes the download bare.
TEST(UncompressTest, FormIsToldByTheWholeAddress) {
  const std::string zip = "Failed to uncompress zip file: zip: not a valid zip file";
  const std::string tgz = "Failed to uncompress .tar.gz file: gzip: invalid header";
  auto gz = [](const std::string& url) {
    return "Failed to uncompress gzip file downloaded from " + url +
           ": gzip: invalid header";
  };
  struct Case {
    std::string url, error;  // "" for the bare form
  } cases[] = {
      {"https://h/d/tplforge.zip", zip},
      {"https://h/d/tplforge.tar.gz", tgz},
      {"https://h/d/tplforge.gz", gz("https://h/d/tplforge.gz")},
      {"https://h/d/tplforge.gzip", gz("https://h/d/tplforge.gzip")},
      {"https://h/d/tplforge.tar.gzip", gz("https://h/d/tplforge.tar.gzip")},
      {".zip", zip},
      {"https://h/d/tplforge.TAR.GZ", ""},
      {"https://h/d/tplforge.Zip", ""},
      {"https://h/d/tplforge.tgz", ""},
      {"https://h/d/tplforge.tar.bz2", ""},
      {"https://h/d/tplforge.zip?raw=1", ""},
      {"https://h/d/tplforge.gz#x", ""},
      {"gz", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Outcome o = Unpack(c.url, "not an archive at all");
    EXPECT_EQ(o.error, c.error) << c.url;
    if (c.error.empty()) {
      EXPECT_EQ(o.read_before, 0u) << c.url;
      EXPECT_EQ(o.data, "not an archive at all");
    }
  }
}

// uncompress reports no error because it has read nothing yet; the bytes before the failure are
// still delivered.
TEST(UncompressTest, BareDownloadFailurePassesThrough) {
  Outcome o = Unpack("https://h/tplforge", "part", "tplforge", "unexpected EOF");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.data, "part");
  EXPECT_EQ(o.read_error, "unexpected EOF");
}

TEST(UncompressTest, Zip) {
  const std::string url = "https://h/tplforge_linux_amd64.zip";
  const std::string not_found =
      "File 'tplforge' for the command is not found in " + url;
  // The name has no trailing slash. What makes this a directory is the type 040000 in the Unix
  // mode, which sits in the upper 16 bits of the attributes.
  ZipEntrySpec dir_by_attrs = ZipFile("bin/tplforge", "");
  dir_by_attrs.external_attrs = 040755u << 16;
  // With host 0 the attributes are read the DOS way, where bit 0x10 marks a directory.
  ZipEntrySpec dos_dir = ZipFile("tplforge", "");
  dos_dir.host = 0;
  dos_dir.external_attrs = 0x10;
  // 0120000 is the type of a symbolic link, so this entry is passed over although its name
  // matches.
  ZipEntrySpec link = ZipFile("tplforge", "target");
  link.external_attrs = 0120777u << 16;
  // The reader does not support this method. A good entry of the same name follows it in the
  // table, to show that the search ends at the first match even when that cannot be opened.
  ZipEntrySpec method12 = ZipFile("tplforge", "x");
  method12.method = 12;
  // "PK\1\2" starts a central directory header, which holds the CRC-32 at offset 16. Only the
  // checksum changes, so the whole payload comes out before the error.
  std::string bad_crc = Zip({ZipFile("tplforge", "payload")});
  bad_crc[bad_crc.find("PK\1\2") + 16] ^= 1;
  struct Case {
    std::string body, error, data, read_error;
  } cases[] = {
      {Zip({ZipFile("README.md", "r"), ZipFile("tplforge/", ""),
            ZipFile("tplforge/tplforge", "exe")}),
       "", "exe", ""},
      {Zip({ZipFile("a/tplforge", "first"), ZipFile("tplforge", "second")}), "",
       "first", ""},
      {Zip({dir_by_attrs}), not_found, "", ""},
      {Zip({dos_dir}), not_found, "", ""},
      {Zip({link, ZipFile("tplforge", "real")}), "", "real", ""},
      {Zip({ZipFile("tplforge.exe", "1"), ZipFile("Tplforge", "2"),
            ZipFile("bin\\tplforge", "3")}),
       not_found, "", ""},
      {Zip({method12, ZipFile("tplforge", "later")}),
       "zip: unsupported compression algorithm", "", ""},
      {"", "Failed to uncompress zip file: zip: not a valid zip file", "", ""},
      {Zip({}), not_found, "", ""},
      {bad_crc, "", "payload", "zip: checksum error"},
  };
  for (const Case& c : cases) {
    Outcome o = Unpack(url, c.body);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.data, c.data);
    EXPECT_EQ(o.read_error, c.read_error);
    // Holds for the failing cases too, since the body is read to its end before it is parsed.
    EXPECT_EQ(o.read_before, c.body.size());
  }
}

TEST(UncompressTest, ZipDownloadFailures) {
  const std::string url = "https://h/a.zip";
  std::string z = Zip({ZipFile("tplforge", std::string(5000, 'x'))});
  // The download's failure is reported before any parsing, so the 10 bytes received are not called
  // an invalid zip.
  EXPECT_EQ(Unpack(url, z.substr(0, 10), "tplforge", "connection reset by peer").error,
            "Failed to create buffer for zip file: connection reset by peer");
  EXPECT_EQ(Unpack(url, z, "tplforge", std::nullopt, 100).error,
            "Failed to create buffer for zip file: zip file is larger than "
            "100 bytes");
  // A download of exactly the limit is accepted.
  EXPECT_EQ(Unpack(url, z, "tplforge", std::nullopt, z.size()).error, "");
}

TEST(UncompressTest, TarGz) {
  const std::string url = "https://h/tplforge_linux_amd64.tar.gz";
  const std::string not_found =
      "File 'tplforge' for the command is not found in " + url;
  std::string one = Tar({TarFile("a", std::string(600, 'a'))}, false);
  std::string exe(3000, 'E');
  std::string cut = Tar({TarFile("tplforge", exe)});
  // Keeps the 512-byte header and 1000 of the 3000 data bytes. The gzip layer is whole, so the
  // entry is found and the cut shows only while its data is read.
  cut.resize(512 + 1000);
  // Type '5' is a directory and '2' a symbolic link, so both are passed over. One block of zeros
  // with more data behind it is not the end mark, which takes two, and fails as a bad header. The
  // archive cut at 700 bytes has its header and 188 of 600 data bytes, so Next meets the end while
  // moving past them.
  struct Case {
    std::string body, error, data, read_error;
  } cases[] = {
      {"", "Failed to uncompress .tar.gz file: EOF", "", ""},
      {"plain text", "Failed to uncompress .tar.gz file: gzip: invalid header",
       "", ""},
      {Gzip(""), not_found, "", ""},
      {Gzip(Tar({TarFile("README.md", "r")})), not_found, "", ""},
      {Gzip(Tar({TarFile("tplforge/", "", '5'), TarFile("tplforge/tplforge", exe),
                 TarFile("other", "o")})),
       "", exe, ""},
      {Gzip(Tar({TarFile("tplforge", "", '2'), TarFile("bin/tplforge", exe)})),
       "", exe, ""},
      {Gzip(one + std::string(512, '\0') + one),
       "Failed to unarchive .tar file: archive/tar: invalid tar header", "", ""},
      {Gzip(one.substr(0, 700)),
       "Failed to unarchive .tar file: unexpected EOF", "", ""},
      {Gzip(cut), "", exe.substr(0, 1000), "unexpected EOF"},
  };
  for (const Case& c : cases) {
    Outcome o = Unpack(url, c.body);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.data, c.data);
    EXPECT_EQ(o.read_error, c.read_error);
  }
}

// The entry is read lazily and the rest of the archive is never read.
TEST(UncompressTest, TarGzStreams) {
  std::string filler;
  // The unsigned product wraps at 2^32 and gives digits with little repetition, so the second
  // entry stays large when compressed. The check that the body exceeds 1000000 bytes confirms
  // this; with a small body the bound of 200000 would prove nothing.
  for (int i = 0; i < 300000; ++i) filler += std::to_string(i * 2654435761u);
  std::string body = Gzip(Tar({TarFile("tplforge", "exe"), TarFile("big", filler)}));
  Outcome o = Unpack("https://h/x.tar.gz", body);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.data, "exe");
  EXPECT_LT(o.read_before, 200000u);
  EXPECT_GT(body.size(), 1000000u);
}

TEST(UncompressTest, Gzip) {
  const std::string url = "https://h/tplforge_linux_amd64.gz";
  auto mismatch = [&](const std::string& stored) {
    return "File name '" + stored + "' does not match to command 'tplforge' found in " +
           url;
  };
  std::string bad_trailer = Gzip("exe", Named("tplforge"));
  // A gzip member ends with 4 bytes of CRC-32 and 4 of length, so this changes the checksum only
  // and the data is still delivered.
  bad_trailer[bad_trailer.size() - 8] ^= 1;
  // Only the first member's name is compared: the second, named "other", just adds its data. What
  // follows a member must be another member, so junk there ends the stream with an error after
  // "exe".
  struct Case {
    std::string body, cmd, error, data, read_error;
  } cases[] = {
      {"", "tplforge",
       "Failed to uncompress gzip file downloaded from " + url + ": EOF", "", ""},
      {Gzip("exe", Named("tplforge")), "tplforge", "", "exe", ""},
      {Gzip("exe", Named("tplforge_darwin_amd64")), "tplforge",
       mismatch("tplforge_darwin_amd64"), "", ""},
      {Gzip("exe", Named("bin/tplforge")), "tplforge", mismatch("bin/tplforge"),
       "", ""},
      {Gzip("exe"), "tplforge", mismatch(""), "", ""},
      {Gzip("one", Named("tplforge")) + Gzip("two", Named("other")), "tplforge",
       "", "onetwo", ""},
      {bad_trailer, "tplforge", "", "exe", "gzip: invalid checksum"},
      {Gzip("exe", Named("tplforge")) + "junk after the member", "tplforge", "",
       "exe", "gzip: invalid header"},
      // The stored name is ISO 8859-1: its UTF-8 form is compared.
      {Gzip("exe", Named("tpl\xe9")), "tpl\xc3\xa9", "", "exe", ""},
  };
  for (const Case& c : cases) {
    Outcome o = Unpack(url, c.body, c.cmd);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.data, c.data);
    EXPECT_EQ(o.read_error, c.read_error);
  }
  // A name stored in UTF-8 does not match the same name in UTF-8.
  Outcome utf8 = Unpack(url, Gzip("exe", Named("tpl\xc3\xa9")), "tpl\xc3\xa9");
  // The stored bytes C3 A9 are taken as two ISO 8859-1 characters, and each becomes two bytes in
  // UTF-8: C3 83 and C2 A9.
  EXPECT_EQ(utf8.error,
            "File name 'tpl\xc3\x83\xc2\xa9' does not match to command "
            "'tpl\xc3\xa9' found in " + url);
}

}  // namespace
}  // namespace selfupdate
