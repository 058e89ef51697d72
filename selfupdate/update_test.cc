// The self-update end to end: a local server answers the release list and
// serves the asset; the target is a scratch file.
#include "selfupdate/update.h"
#include "selfupdate/update_testing.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "archive/test_fixtures.h"
#include "crypto/sha256.h"
#include "http/test_server.h"
#include "tests/tool_runner.h"

namespace selfupdate {
namespace {

using archive::testing::Crc32;
using archive::testing::GnuSparse;
using archive::testing::Gzip;
using archive::testing::Named;
using archive::testing::Tar;
using archive::testing::TarFile;
using archive::testing::Zip;
using testing_tool::ReadFile;
using testing_tool::WriteFile;

// Both scripts are 19 bytes long. TwoUpdatesAtOnce relies on this: it pads them alike and then
// watches for a file of one constant size.
const char kOld[] = "#!/bin/sh\necho old\n";
const char kNew[] = "#!/bin/sh\necho new\n";

// The hash object is a pointer inside a result, hence the two steps in (*h)->. The digits come out
// in lower case, the form in which the update's messages print a digest.
std::string Sha256Hex(const std::string& data) {
  auto h = crypto::Sha256::New();
  (*h)->Update(data);
  return (*h)->HexDigest();
}

// The text must be a valid version, because the parse result is dereferenced without a look at its
// status.
semver::Version V(const char* text) { return *semver::Parse(text); }

// What the server offers: the tag, the asset's name and bytes, its digest.
struct Offer {
  // Differs from the 1.3.0 that Update passes by default, so an offer left as it is leads to a
  // replacement.
  std::string tag = "v1.4.0";
  std::string asset_suffix;  // after "tplforge_OS_ARCH"
  std::string bytes;
  // Bare digest text, which ListJSON puts in quotes. When it is empty the key is left out of the
  // asset.
  std::string digest;
  // Goes into the list as it stands, quotes and escapes included, and wins over `digest`. This is
  // how a test sends null or an escaped line break.
  std::string digest_json;  // the "digest" value as JSON text, when set
  int asset_status = 200;
  // With a value other than 200 the list route answers "{}" in place of the releases.
  int list_status = 200;
};

// Each test sets offer_ and then calls Update; the server's handlers read offer_ afresh on each
// request, so the offer can change between two updates without a restart. offer_ has no lock, so
// change it only while no request is running. The counters that handlers write are atomic or under
// mu_, because two downloads may be served at once.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers skips exactly this file name, so the two must stay the same.
    target_ = dir_.path() + "/tplforge";
    WriteFile(target_, kOld, 0755);
  }
  // The environment belongs to the whole process, so a token set by one test would otherwise still
  // be there for the next.
  void TearDown() override { unsetenv("GITHUB_TOKEN"); }

  // Takes the overload of update_testing.h, whose detector asks the local server. The slug "o/n"
  // must match the route /repos/o/n/releases below.
  base::StatusOr<Release> Update(const char* current = "1.3.0") {
    return UpdateCommand(target_, V(current), "o/n",
                         NewDetector(server_.url("/"), std::chrono::system_clock::now));
  }

  // The names in the target's directory besides the target itself.
  std::set<std::string> Leftovers() {
    // An empty result after an update means that no temporary or backup file stayed beside the
    // target.
    std::set<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "tplforge") names.insert(n);
    }
    closedir(d);
    return names;
  }

  // With the suffix ".zip" this is /dl/tplforge_OS_ARCH.zip, OS and ARCH being those of this
  // build. The last part doubles as the asset's name in ListJSON.
  std::string AssetPath() const {
    return "/dl/tplforge_" + std::string(kBuildOS) + "_" + kBuildArch +
           offer_.asset_suffix;
  }
  std::string AssetURL() const { return server_.url(AssetPath()); }

  // One release with one asset. The "\n" in the raw string stays a backslash and an n, which JSON
  // reads as a line break, so the notes arrive as two lines.
  std::string ListJSON() const {
    // Raw JSON text comes first, then a quoted digest, then no key at all.
    std::string digest =
        !offer_.digest_json.empty() ? R"(,"digest":)" + offer_.digest_json
        : offer_.digest.empty()     ? ""
                                    : R"(,"digest":")" + offer_.digest + "\"";
    return R"([{"tag_name":")" + offer_.tag +
           R"(","html_url":"https://example.org/r","body":"Fixes.\nMore.","assets":[)"
           R"({"name":"tplforge)" + AssetPath().substr(strlen("/dl/tplforge")) +
           R"(","browser_download_url":")" + AssetURL() + "\"" + digest + "}]}]";
  }

  testing_tool::ScratchDir dir_;
  std::string target_;
  Offer offer_;
  std::atomic<int> downloads_{0};
  // Guards download_auth_, which the download handler may extend from several threads.
  std::mutex mu_;
  std::vector<std::string> download_auth_;
  // Declared last so that it is built after the members its handlers use and destroyed before
  // them.
  http::TestServer server_{[this](httplib::Server& s) {
    s.Get("/repos/o/n/releases", [this](const httplib::Request&, httplib::Response& res) {
      res.status = offer_.list_status;
      res.set_content(offer_.list_status == 200 ? ListJSON() : "{}", "application/json");
    });
    s.Get(R"(/dl/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the status is chosen, so a download answered with an error counts as well.
      ++downloads_;
      {
        std::lock_guard<std::mutex> lock(mu_);
        download_auth_.push_back(req.get_header_value("Authorization"));
      }
      res.status = offer_.asset_status;
      res.set_content(offer_.bytes, "application/octet-stream");
    });
    // /hop/N leads to /hop/N-1 and /hop/0 to the asset, so a request for /hop/N meets N + 1
    // redirects: nine for /hop/8.
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? AssetPath() : "/hop/" + std::to_string(n - 1), 302);
    });
    s.Get(R"(/cut/(\d+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // Promises the whole asset and sends only its first N bytes.
      size_t keep = std::stoul(req.matches[1]);
      // The length announced is that of the whole asset, so the client can tell that the body is
      // short.
      res.set_content_provider(offer_.bytes.size(), "application/octet-stream",
                               [this, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call sends the bytes up to `keep`; the next one
                                 // starts at that offset, and returning false there breaks the
                                 // response off.
                                 if (offset >= keep) return false;
                                 sink.write(offer_.bytes.data() + offset, keep - offset);
                                 return true;
                               });
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      // Promises a megabyte and breaks off after a few bytes.
      res.set_content_provider(1 << 20, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call has sent 7 of the 1048576 bytes promised; the
                                 // second one, at offset 7, gives up.
                                 if (offset > 0) return false;
                                 sink.write("#!/bin/", 7);
                                 return true;
                               });
    });
  }};
};

// Covers both ways to succeed without a download; the checks at the end hold for the two updates
// together.
TEST_F(UpdateTest, NoReleaseOrSameVersionTouchesNothing) {
  // A 404 for the list means that there is no release, not a failure. The result then carries the
  // current version, build identifier included, and no asset URL.
  offer_.list_status = 404;
  auto r = Update("1.3.0-rc.1+b.7");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(semver::ToString(r->Version), "1.3.0-rc.1+b.7");
  EXPECT_EQ(r->AssetURL, "");

  offer_.list_status = 200;
  // Differs from 1.3.0 in the build identifier alone, so the two are equal by precedence. The
  // result is the detected release, which is why "+5" shows up in it.
  offer_.tag = "v1.3.0+5";
  r = Update("1.3.0");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(semver::ToString(r->Version), "1.3.0+5");
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(ReadFile(target_), kOld);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateTest, EachFormReplacesTheExecutable) {
  const struct {
    const char* suffix;
    std::string bytes;
    // Three of the four tags are older than the current 1.3.0 and still replace the file: the
    // update asks whether the versions differ, not which is newer. "release-1.2.9" also shows that
    // text before the number is skipped.
    const char* tag;
  } cases[] = {
      {".tar.gz", Gzip(Tar({TarFile("dir/", "", '5'), TarFile("dir/tplforge", kNew)})), "v1.4.0"},
      {".zip", Zip({{"README.md", "hi"}, {"tplforge", kNew}}), "v1.3.0-rc.1"},
      {".gz", Gzip(kNew, Named("tplforge")), "release-1.2.9"},
      {"", kNew, "v0.1.0"},
  };
  for (const auto& c : cases) {
    // Puts the old script back, because the previous turn left the new one in place.
    WriteFile(target_, kOld, 0700);
    offer_.asset_suffix = c.suffix;
    offer_.bytes = c.bytes;
    offer_.tag = c.tag;
    setenv("GITHUB_TOKEN", "secret-token", 1);
    auto r = Update();
    ASSERT_TRUE(r.ok()) << c.suffix << ": " << r.status().message();
    EXPECT_EQ(r->ReleaseNotes, "Fixes.\nMore.");
    EXPECT_EQ(ReadFile(target_), kNew) << c.suffix;
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    // Whatever form the asset had, the owner must still be able to run the result.
    EXPECT_EQ(st.st_mode & 0100, 0100u);
    EXPECT_TRUE(Leftovers().empty()) << c.suffix;
  }
  // The token goes with the release list only, never with a download.
  for (const std::string& auth : download_auth_) EXPECT_EQ(auth, "");
}

TEST_F(UpdateTest, DigestIsCheckedBeforeTheDiskChanges) {
  offer_.asset_suffix = ".tar.gz";
  // The executable is the first entry and could be taken out early, yet the digest covers the file
  // to its end. The 100000 bytes behind it keep those two points apart.
  offer_.bytes = Gzip(Tar({TarFile("tplforge", kNew), TarFile("LICENSE", std::string(100000, 'x'))}));
  // Well formed, so the update gets as far as the download and fails on the comparison, not on the
  // digest's form.
  offer_.digest = "sha256:" + std::string(64, '0');
  auto r = Update();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(),
            "Release file downloaded from " + AssetURL() +
                " does not match its published digest: expected sha256:" +
                std::string(64, '0') + ", got sha256:" + Sha256Hex(offer_.bytes));
  EXPECT_EQ(ReadFile(target_), kOld);
  EXPECT_TRUE(Leftovers().empty());

  offer_.digest = "sha256:" + Sha256Hex(offer_.bytes);
  r = Update();
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(ReadFile(target_), kNew);
}

// A digest that names SHA-256 is checked whatever the case of its
// algorithm and digits, and one that names it in a malformed way fails;
// no digest, or one of an algorithm we do not know, checks nothing.
TEST_F(UpdateTest, DigestForms) {
  offer_.bytes = kNew;
  const std::string hex = Sha256Hex(kNew);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  const std::string zeros(64, '0');
  // `shown` is the digest as the message quotes it: a real line break in the digest appears there
  // as a backslash and an n.
  auto malformed = [&](const std::string& shown) {
    return "Release file at " + AssetURL() + " has a malformed published digest: " + shown;
  };
  // `want` is in lower case even if the release wrote capitals: 64 times 'A' is reported as 64
  // times 'a'.
  auto mismatch = [&](const std::string& want) {
    return "Release file downloaded from " + AssetURL() +
           " does not match its published digest: expected sha256:" + want +
           ", got sha256:" + hex;
  };
  const struct {
    std::string json;  // the "digest" value as sent; "" leaves it out
    std::string error;  // "" for a successful update
  } cases[] = {
      {"", ""},
      {"null", ""},
      {R"("")", ""},
      {"\"sha256:" + hex + "\"", ""},
      {"\"SHA256:" + upper + "\"", ""},
      {"\"sha512:" + zeros + "\"", ""},
      {"\"" + zeros + "\"", ""},  // names no algorithm
      {"\"SHA256:" + zeros + "\"", mismatch(zeros)},
      {"\"Sha256:" + std::string(64, 'A') + "\"", mismatch(std::string(64, 'a'))},
      {"\"sha256:" + hex.substr(1) + "\"", malformed("\"sha256:" + hex.substr(1) + "\"")},
      {"\"sha256:" + hex + "0\"", malformed("\"sha256:" + hex + "0\"")},
      {"\"sha256:" + hex + "\\n\"", malformed("\"sha256:" + hex + "\\n\"")},
      {"\"sha256:" + std::string(64, 'g') + "\"",
       malformed("\"sha256:" + std::string(64, 'g') + "\"")},
      {R"("sha256:")", malformed(R"("sha256:")")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Rows that succeed leave the new script behind, so each row starts from the old one.
    WriteFile(target_, kOld, 0755);
    offer_.digest_json = c.json;
    auto r = Update();
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.status().message();
      EXPECT_EQ(ReadFile(target_), kNew);
    } else {
      EXPECT_EQ(r.status().message(), c.error);
      EXPECT_EQ(ReadFile(target_), kOld);
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

// The whole gzip stream of a .tar.gz is checked, past the executable's
// entry to its end, before anything on the disk changes.
TEST_F(UpdateTest, TarGzIsCheckedToItsEnd) {
  const std::string tar = Tar({TarFile("tplforge", kNew), TarFile("LICENSE", "MIT")});
  const std::string good = Gzip(tar);
  // Swaps the last 8 bytes of the gzip stream, its CRC-32 and the length of the unpacked data, for
  // the values given.
  auto with_trailer = [&](uint32_t crc, uint32_t size) {
    std::string b = good.substr(0, good.size() - 8);
    for (uint32_t v : {crc, size}) {
      // Both numbers are stored with the lowest byte first: 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    }
    return b;
  };
  // One byte of the executable's data flipped, the trailer as recorded for
  // the data intended.
  std::string flipped = tar;
  // The entry's data starts after its 512-byte header, so offset 3 is the 'b' of "#!/bin/sh",
  // which becomes 'B'. The tar itself still parses; the gzip checksum alone can tell.
  flipped[512 + 3] ^= 0x20;
  std::string damaged = Gzip(flipped);
  // Replaces the CRC-32 only; the length after it is right already, since flipping a byte keeps
  // the size.
  damaged.replace(damaged.size() - 8, 4, good.substr(good.size() - 8, 4));
  const struct {
    // Bytes after the trailer are read as the start of another gzip member. A lone "x" is too
    // short for its 10-byte header, while "garbage!!!" fills those 10 bytes and fails as a header.
    std::string bytes, error;
  } cases[] = {
      {damaged, "gzip: invalid checksum"},
      {with_trailer(Crc32(tar), static_cast<uint32_t>(tar.size() + 1)),
       "gzip: invalid checksum"},
      {good.substr(0, good.size() - 8), "unexpected EOF"},
      {good.substr(0, good.size() - 3), "unexpected EOF"},
      {good + "x", "unexpected EOF"},
      {good + "garbage!!!", "gzip: invalid header"},
  };
  offer_.asset_suffix = ".tar.gz";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    offer_.bytes = c.bytes;
    auto r = Update();
    EXPECT_EQ(r.status().message(), c.error);
    EXPECT_EQ(ReadFile(target_), kOld);
    EXPECT_TRUE(Leftovers().empty());
  }
  // A transfer that breaks off after the entry, the server having promised
  // the whole asset.
  offer_.bytes = good;
  // Cuts exactly the 8-byte trailer, so the executable's entry arrives complete. UpdateTo is
  // called directly because the release list only ever points to /dl/.
  std::string url = server_.url("/cut/" + std::to_string(good.size() - 8) + "/t.tar.gz");
  base::Status s = UpdateTo(url, target_);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(ReadFile(target_), kOld);
  EXPECT_TRUE(Leftovers().empty());
  // The whole stream, a GNU sparse file before the executable, and a
  // sparse executable.
  std::vector<std::pair<int64_t, std::string>> runs;
  // Ten runs of 512 bytes at steps of 4096. The last ends at 9 * 4096 + 512 = 37376, which leaves
  // a hole up to the file's size of 65536.
  for (int i = 0; i < 10; ++i) runs.push_back({i * 4096, std::string(512, 'r')});
  // GnuSparse gives an entry by itself; the empty Tar behind it supplies the end of the archive.
  // In the loop below, `tar` brings its own end.
  const std::string sparse_exe =
      GnuSparse("tplforge", {{0, kNew}}, static_cast<int64_t>(strlen(kNew))) + Tar({});
  for (const std::string& bytes :
       {good, Gzip(GnuSparse("data.img", runs, 65536) + tar), Gzip(sparse_exe)}) {
    offer_.bytes = bytes;
    auto r = Update();
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(ReadFile(target_), kNew);
    WriteFile(target_, kOld, 0755);
  }
}

// Two updates of the same executable at once both succeed; the target is
// never missing or partial, and holds the new executable when each returns.
TEST_F(UpdateTest, TwoUpdatesAtOnce) {
  // Two MiB of padding make the writing last long enough for a partial file to be seen.
  const std::string big_new = std::string(kNew) + std::string(2 << 20, '#');
  const std::string big_old = std::string(kOld) + std::string(2 << 20, '#');
  offer_.bytes = big_new;
  WriteFile(target_, big_old, 0755);
  // The old and the new executable have the same size.
  testing_tool::SizeWatcher watcher(target_, static_cast<long long>(big_new.size()));
  for (int round = 0; round < 4; ++round) {
    // The old executable returns by a rename, which swaps it in whole. Writing to the target
    // itself would show the watcher a short file.
    WriteFile(target_ + ".tmp", big_old, 0755);
    ASSERT_EQ(rename((target_ + ".tmp").c_str(), target_.c_str()), 0);
    // Each thread writes to its own slot, and the slots are read after both joins, so no lock is
    // needed.
    std::string results[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
      runs[i] = std::thread([&, i] {
        auto r = Update();
        if (!r.ok()) {
          results[i] = r.status().message();
        } else {
          // Read inside the thread, because the promise holds at the moment each update returns,
          // not just once both are done.
          results[i] = ReadFile(target_) == big_new ? "in place" : "not in place";
        }
      });
    }
    for (std::thread& t : runs) t.join();
    EXPECT_EQ(results[0], "in place");
    EXPECT_EQ(results[1], "in place");
    EXPECT_EQ(ReadFile(target_), big_new);
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0100, 0100u);
    EXPECT_TRUE(Leftovers().empty());
  }
  // Stopped after the last round, so the count spans the resets and all eight updates.
  const int bad_sightings = watcher.Stop();
  EXPECT_EQ(bad_sightings, 0);
}

TEST_F(UpdateTest, DownloadFailuresLeaveTheOldExecutable) {
  offer_.bytes = kNew;
  // Only 200 will do: other 2xx codes fail too, and 304 and 307 come without a Location to follow.
  // The message has no cause, since the request itself went through.
  for (int status : {203, 206, 304, 307, 404}) {
    offer_.asset_status = status;
    auto r = Update();
    EXPECT_EQ(r.status().message(), "Failed to download a release file from " + AssetURL())
        << status;
  }
  offer_.asset_status = 200;
  offer_.asset_suffix = ".zip";
  std::string zip = Zip({{"tplforge", kNew}});
  // Damage one byte of the stored CRC-32 in the central directory.
  size_t cd = zip.find("PK\x01\x02");
  // The CRC-32 sits 16 bytes into a central directory entry, which starts at the signature found
  // above. Flipping one bit makes sure that the value differs.
  zip[cd + 16] = static_cast<char>(zip[cd + 16] ^ 1);
  offer_.bytes = zip;
  auto r = Update();
  EXPECT_EQ(r.status().message(), "zip: checksum error");
  EXPECT_EQ(ReadFile(target_), kOld);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateTest, UpdateToRedirectsAndBrokenTransfers) {
  offer_.bytes = kNew;
  // Nine redirects, within the limit of ten.
  EXPECT_TRUE(UpdateTo(server_.url("/hop/8"), target_).ok());
  EXPECT_EQ(ReadFile(target_), kNew);

  WriteFile(target_, kOld, 0755);
  // The tenth redirect leads from /hop/3 to /hop/2, where the client stops; the message names both
  // the URL asked for and that last one.
  base::Status s = UpdateTo(server_.url("/hop/12"), target_);
  EXPECT_EQ(s.message(), "Failed to download a release file from " + server_.url("/hop/12") +
                             ": Get /hop/2: stopped after 10 redirects");
  s = UpdateTo(server_.url("/broken"), target_);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(ReadFile(target_), kOld);
  EXPECT_TRUE(Leftovers().empty());
  // Nothing is expected to listen on port 1. The reason for the refusal is the system's wording,
  // so only the text before it is compared.
  s = UpdateTo("http://127.0.0.1:1/x", target_);
  EXPECT_EQ(s.message().rfind("Failed to download a release file from http://127.0.0.1:1/x: "
                              "Get http://127.0.0.1:1/x: ", 0), 0u) << s.message();
}

}  // namespace
}  // namespace selfupdate
