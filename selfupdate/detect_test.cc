/*
 * Checks release detection from the inside out: the version pattern, the choice of release and
 * asset, the version read from a tag, and then whole lookups over HTTP against a local server. The
 * selection tests fix the build names to darwin and amd64, so their tables hold on every host. The
 * lookup tests use the real build names and flatten each outcome into one string. They also change
 * GITHUB_TOKEN in the process environment, which the fixture clears after each test.
 */
#include "selfupdate/detect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "http/test_server.h"

namespace selfupdate {
namespace {

TEST(VersionPatternTest, FindsTheLeftmostMatch) {
  EXPECT_EQ(VersionPattern::kText, "\\d+\\.\\d+\\.\\d+");
  // Three "\d+" of three characters and two "\." of two make 13, which shows that the escaping in
  // the literal is right.
  EXPECT_EQ(VersionPattern::kText.size(), 13u);
  struct {
    std::string text;
    size_t at;
  } cases[] = {
      {"v1.2.3", 1},
      {"1.2.3", 0},
      {"release-2.0.10", 8},
      {"1.2.3.4", 0},
      {"12.3.4", 0},
      {"1..2.3.4", 3},
      {"x1.2 3.4.5", 5},
      {"1.2", std::string::npos},
      {"v1", std::string::npos},
      {"", std::string::npos},
      {"1.2.", std::string::npos},
      {"\xd9\xa1.\xd9\xa2.\xd9\xa3", std::string::npos},  // Arabic-Indic digits
      {"\xef\xbc\x91.2.3.4", 4},  // a full-width 1 is no digit
  };
  for (const auto& c : cases) EXPECT_EQ(reVersion.Find(c.text), c.at) << c.text;

  // Long runs without a match stay fast.
  std::string digits(1 << 20, '7');
  // The only long run is followed by ".1" and no third part. Retrying from each of its 1048576
  // digits would rescan the rest of the run every time, which is quadratic work; jumping past the
  // run reads it once.
  EXPECT_EQ(reVersion.Find(digits + ".1"), std::string::npos);
  std::string dots;
  for (int i = 0; i < 200000; ++i) dots += "1.";
  // Matches on the first three parts, so the remaining text is not scanned.
  EXPECT_EQ(reVersion.Find(dots), 0u);
  // The text is "x1.1.": the start at 1 finds an empty third part, and the start at 3 an empty
  // second one.
  EXPECT_EQ(reVersion.Find("x" + dots.substr(0, 4)), std::string::npos);
}

TEST(SelectionTest, SuffixesInOrder) {
  EXPECT_EQ(assetSuffixes("darwin", "amd64"),
            (std::vector<std::string>{
                "darwin_amd64.zip", "darwin_amd64.tar.gz", "darwin_amd64.gzip",
                "darwin_amd64.gz", "darwin_amd64", "darwin-amd64.zip",
                "darwin-amd64.tar.gz", "darwin-amd64.gzip", "darwin-amd64.gz",
                "darwin-amd64"}));
#if defined(__linux__) && defined(__x86_64__)
  // Checked on this one platform only, as the expected names depend on the build target.
  EXPECT_STREQ(kBuildOS, "linux");
  EXPECT_STREQ(kBuildArch, "amd64");
#endif
}

ReleaseRecord Rel(std::string tag, std::vector<std::string> assets,
                  bool draft = false, bool pre = false) {
  ReleaseRecord r;
  r.TagName = std::move(tag);
  r.Draft = draft;
  r.Prerelease = pre;
  // Selection reads only the asset's name; the other two values are fillers.
  for (auto& a : assets) r.Assets.push_back({a, "url:" + a, ""});
  return r;
}

// "TAG/ASSET" of the choice, or "none".
std::string Choose(const std::vector<ReleaseRecord>& rels) {
  SuitableRelease s = findSuitableReleaseAndAsset(rels, "darwin", "amd64");
  if (!s.found) {
    // Checked on every "none" row: a result without a choice must leave both pointers null as
    // well.
    EXPECT_EQ(s.release, nullptr);
    EXPECT_EQ(s.asset, nullptr);
    return "none";
  }
  return s.release->TagName + "/" + s.asset->Name;
}

TEST(SelectionTest, FirstQualifyingReleaseAndAsset) {
  const std::string a = "tool_darwin_amd64.zip";
  // Rows with two releases show that list order counts, not version: v1.0.0 listed ahead of v2.0.0
  // wins. Rows with two fitting assets show the same for assets: the bare "tool_darwin_amd64" wins
  // when listed first, although ".zip" is the earlier suffix. A fitting asset does not rescue a
  // tag such as "v1", which has no three-part number.
  struct {
    std::vector<ReleaseRecord> rels;
    std::string choice;
  } cases[] = {
      {{}, "none"},
      {{ReleaseRecord{}, ReleaseRecord{}}, "none"},
      {{Rel("v1.0.0", {a}, true), Rel("v0.9.0", {a}, false, true)}, "none"},
      {{Rel("v1.0.0", {a}, true), Rel("v0.9.0", {a})}, "v0.9.0/" + a},
      {{Rel("v1.2.3", {a})}, "v1.2.3/" + a},
      {{Rel("1.2.3", {a})}, "1.2.3/" + a},
      {{Rel("release-2.0.10", {a})}, "release-2.0.10/" + a},
      {{Rel("1.2.3.4", {a})}, "1.2.3.4/" + a},
      {{Rel("1.2", {a})}, "none"},
      {{Rel("v1", {a})}, "none"},
      {{Rel("", {a})}, "none"},
      {{Rel("1.2.3-beta.1", {a})}, "1.2.3-beta.1/" + a},
      {{Rel("v1.2.3", {})}, "none"},
      // No asset for this build: the next release, even an older one.
      {{Rel("v2.0.0", {"tool_linux_amd64"}), Rel("v1.0.0", {a})},
       "v1.0.0/" + a},
      {{Rel("v1.0.0", {a}), Rel("v2.0.0", {a})}, "v1.0.0/" + a},
      {{Rel("v1", {"tool_darwin_amd64", a})}, "none"},
      {{Rel("v1.0.0", {"tool_darwin_amd64", a})}, "v1.0.0/tool_darwin_amd64"},
      {{Rel("v1.0.0", {a, "tool_darwin_amd64"})}, "v1.0.0/" + a},
      {{Rel("v1.0.0", {"", "x"})}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Choose(c.rels), c.choice);
}

TEST(SelectionTest, AssetNames) {
  // Only the end of the name counts. Nothing is required in front of the system name, so
  // "xdarwin_amd64" fits, and the separator before it may differ from the one after it. A further
  // ending such as ".sha256" breaks the match, which keeps checksum files from being chosen.
  struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"tool_darwin_amd64.tar.gz", true}, {"tool-darwin-amd64.zip", true},
      {"tool_darwin-amd64.gz", true},     {"tool_darwin_amd64.gzip", true},
      {"darwin_amd64", true},             {"xdarwin_amd64", true},
      {"tool_Darwin_amd64.zip", false},   {"tool_darwin_amd64.tgz", false},
      {"tool_darwin_amd64.zip.sha256", false},
      {"tool_darwin_386.zip", false},     {"tool_linux_amd64", false},
      {"amd64", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Choose({Rel("v1.0.0", {c.name})}) != "none", c.matches)
        << c.name;
  }
}

TEST(VersionFromTagTest, Table) {
  struct {
    const char* tag;
    const char* result;  // printed version or the error
  } cases[] = {
      {"v1.2.3", "1.2.3"},
      {"release-1.2.3", "1.2.3"},
      {"1.2.3", "1.2.3"},
      {"v1.2.3-beta.1+build.7", "1.2.3-beta.1+build.7"},
      {"v1.2.3-beta+x", "1.2.3-beta+x"},
      {"v1.2.3.4", "Invalid character(s) found in patch number \"3.4\""},
      {"v1.2.3 final",
       "Invalid character(s) found in patch number \"3 final\""},
      {"v01.2.3", "Major number must not contain leading zeroes \"01\""},
      {"v1.2.3-rc.01",
       "Numeric PreRelease version must not contain leading zeroes \"01\""},
      {"v1.2.3+", "Build meta data is empty"},
      {"v18446744073709551616.0.0",
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of "
       "range"},
      {"v18446744073709551615.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& c : cases) {
    auto v = versionFromTag(c.tag);
    EXPECT_EQ(v.ok() ? semver::ToString(*v) : v.status().message(), c.result)
        << c.tag;
  }
}

// Has no "digest" key, so results built from it show an empty digest.
std::string Asset(const std::string& name) {
  return R"({"name":")" + name +
         R"(","browser_download_url":"https://dl/)" + name + R"("})";
}

// A local API root that answers /repos/o/NAME/releases from a table and
// records the Authorization header of each request.
class DetectTest : public testing::Test {
 protected:
  // The environment is shared by the whole process, so a token left behind would change the
  // requests of later tests.
  void TearDown() override { unsetenv("GITHUB_TOKEN"); }

  // Makes a new detector per call, so each call sees the token set at that moment. The brackets
  // keep empty fields visible: for "o/bare" the text ends in "[]  []", where the double space is
  // the empty page URL.
  std::string Detect(std::string_view slug) {
    auto r = NewDetector(server_.url("/"), std::chrono::system_clock::now)
                 .DetectLatest(slug);
    if (!r.ok()) return "error: " + r.status().message();
    if (!r->has_value()) return "none";
    const Release& rel = **r;
    return semver::ToString(rel.Version) + " " + rel.AssetURL + " [" +
           rel.AssetDigest + "] " + rel.URL + " [" + rel.ReleaseNotes + "]";
  }

  // Must stay ahead of answers_, whose initializer uses it; members are initialized in declaration
  // order.
  std::string own_ = std::string(kBuildOS) + "_" + kBuildArch;
  // Maps a repository name to the status and body to serve. In "full" the first element has no
  // tag_name and the second is a draft with a higher version and a fitting asset; both must be
  // passed over for the third, whose first asset is for another build.
  std::map<std::string, std::pair<int, std::string>> answers_ = {
      {"full",
       {200, "[" + Asset("t_" + own_ + ".sha256") + "," +
                 R"({"tag_name":"v2.0.0","draft":true,"assets":[)" +
                 Asset("t_" + own_) + "]}," +
                 R"({"tag_name":"v1.4.0-rc.1+b.2","html_url":"https://h/1.4",)"
                 R"("body":"notes\nmore","assets":[)" +
                 Asset("t_other_arch") + "," +
                 R"({"name":"t_)" + own_ + R"(.tar.gz","browser_download_url":)"
                 R"("https://dl/x.tar.gz","digest":"sha256:00ff"}]}])"}},
      {"bare", {200, R"([{"tag_name":"1.2.3","assets":[)" + Asset(own_) + "]}]"}},
      {"empty", {200, "[]"}},
      {"null", {200, "null"}},
      {"nobody", {200, ""}},
      {"object", {200, "{}"}},
      {"accepted", {202, "[]"}},
      {"missing", {404, R"({"message":"Not Found"})"}},
      {"badtag", {200, R"([{"tag_name":"v1.2.3.4","assets":[)" + Asset(own_) + "]}]"}},
      {"nomatch", {200, R"([{"tag_name":"v1.2.3","assets":[)" + Asset("t_plan9_mips") + "]}]"}},
  };
  // Guards the pushes to auth_, which run on the server's threads.
  std::mutex mu_;
  std::vector<std::string> auth_;
  // Declared last, so it is built after the members its handlers reach through `this` and
  // destroyed before them.
  http::TestServer server_{[this](httplib::Server& s) {
    s.Get(R"(/repos/o/([^/]+)/releases)",
          [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard<std::mutex> lock(mu_);
              auth_.push_back(req.get_header_value("Authorization"));
            }
            // Answered ahead of the table. The target ends in "releases2", so this route does not
            // match it again and the second handler gives the 404.
            if (req.matches[1] == "moved") {
              res.set_redirect("/repos/o/gone/releases2", 301);
              return;
            }
            auto it = answers_.find(req.matches[1]);
            // A name without an entry gives 500; "o/other" in Outcomes depends on staying out of
            // the table.
            if (it == answers_.end()) {
              res.status = 500;
              return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
          });
    s.Get("/repos/o/gone/releases2", [](const httplib::Request&,
                                        httplib::Response& res) {
      res.status = 404;
    });
  }};
};

TEST_F(DetectTest, Outcomes) {
  // An empty list, a "null" body and an empty body all count as no release. Status 202 is an error
  // even though its body is a valid empty list, and 404 is "none" whether it comes directly or
  // after a redirect.
  struct {
    std::string slug;
    std::string result;
  } cases[] = {
      {"o/full", "1.4.0-rc.1+b.2 https://dl/x.tar.gz [sha256:00ff] "
                 "https://h/1.4 [notes\nmore]"},
      {"o/bare", "1.2.3 https://dl/" + own_ + " []  []"},
      {"o/empty", "none"},
      {"o/null", "none"},
      {"o/nobody", "none"},
      {"o/nomatch", "none"},
      {"o/missing", "none"},
      {"o/moved", "none"},  // 404 after a redirect
      {"o/accepted", "error: job scheduled on GitHub side; try again later"},
      {"o/object",
       "error: json: cannot unmarshal object into release list of type array"},
      {"o/badtag",
       "error: Invalid character(s) found in patch number \"3.4\""},
      {"o/other", "error: GET " + server_.url("/repos/o/other/releases") +
                      ": 500  []"},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.slug), c.result) << c.slug;
}

TEST_F(DetectTest, BadSlugSendsNothing) {
  // "owner" has no slash, "/name" and "/" have it at position 0, "owner/" has nothing after it,
  // and "owner/name/x" has a second one. The message repeats the slug as given, even when it is
  // empty.
  for (std::string slug : {"owner", "owner/name/x", "/name", "owner/", "", "/"}) {
    EXPECT_EQ(Detect(slug),
              "error: Invalid slug format. It should be 'owner/name': " + slug);
  }
  EXPECT_TRUE(auth_.empty());
}

TEST_F(DetectTest, TokenIsReadWhenTheDetectorIsMade) {
  unsetenv("GITHUB_TOKEN");
  Detect("o/empty");
  setenv("GITHUB_TOKEN", "", 1);
  Detect("o/empty");
  setenv("GITHUB_TOKEN", "abc 123", 1);
  Detect("o/empty");
  ReleaseDetector made_with_token =
      NewDetector(server_.url("/"), std::chrono::system_clock::now);
  // Cleared between making the detector and using it: the request must still carry the token held
  // since construction, while the new detector made afterwards sends none.
  unsetenv("GITHUB_TOKEN");
  ASSERT_TRUE(made_with_token.DetectLatest("o/empty").ok());
  Detect("o/empty");
  // One entry per request, in order; a request without the header is recorded as an empty string.
  EXPECT_EQ(auth_, (std::vector<std::string>{"", "", "Bearer abc 123",
                                             "Bearer abc 123", ""}));
}

TEST_F(DetectTest, TokenNeverInMessages) {
  // A line break is not allowed in a header value, so the request fails before it is sent. The
  // error names the header but not its value.
  setenv("GITHUB_TOKEN", "tok\nen", 1);
  std::string result = Detect("o/full");
  EXPECT_EQ(result, "error: Get " + server_.url("/repos/o/full/releases") +
                        ": invalid header field value for \"Authorization\"");
  EXPECT_EQ(result.find("tok"), std::string::npos);
  EXPECT_TRUE(auth_.empty());
}

TEST(DetectLatestTest, TransportFailureIsAnError) {
  // Nothing is expected to listen on port 1 of the loopback address, so no HTTP answer arrives and
  // the failure must not be taken for "not found".
  auto r = NewDetector("http://127.0.0.1:1/", std::chrono::system_clock::now)
               .DetectLatest("o/n");
  ASSERT_FALSE(r.ok());
  // Searching backwards from position 0 makes this a prefix test; the rest of the message depends
  // on the system's own error text.
  EXPECT_EQ(r.status().message().rfind(
                "Get http://127.0.0.1:1/repos/o/n/releases: ", 0),
            0u)
      << r.status().message();
}

}  // namespace
}  // namespace selfupdate
