/*
 * Checks how a remote URL is split into owner and name, and which text is reported when it cannot
 * be. NewRepositoryFromURL parses the URL, takes the web or the SSH form and then asks git for the
 * top of the working tree. The fake git answers that last question, and its call log proves that
 * it is asked after the URL has been accepted and not for a refused one. ParseURL is tested on its
 * own as well, on chosen parts and on random bytes.
 */
#include "repository.h"

#include <random>
#include <string>

#include "tests/git_fixture.h"

namespace tplforge {
namespace {

// The fake git answers with an empty line, so Path is expected to equal dir_ unless a test
// replaces the script or changes directory.
class RepositoryTest : public GitFixture {
 protected:
  void SetUp() override {
    // Must run first: it creates dir_, into which the script is written, and saves
    // TPLFORGE_GIT_CMD before FakeGit changes it.
    GitFixture::SetUp();
    FakeGit("\n");  // rev-parse: the current directory is the top
  }
};

TEST_F(RepositoryTest, OwnerAndNameFromURL) {
  struct Case {
    std::string url, user, name;
  };
  const Case cases[] = {
      {"https://github.com/owner/name.git", "owner", "name"},
      {"https://github.com/owner/name", "owner", "name"},
      {"git://github.com/owner/name.git", "owner", "name"},
      {"git@github.com:owner/name.git", "owner", "name"},
      {"git@github.com:owner/name", "owner", "name"},
      {"https://github.com/owner/name/", "owner", "name/"},
      {"https://github.com/owner/name.git/", "owner", "name.git/"},
      {"https://github.com/owner/name.git.git", "owner", "name.git"},
      {"https://github.com/owner/name.GIT", "owner", "name.GIT"},
      {"https://github.com/owner/name/tree/main", "owner", "name/tree/main"},
      {"https://github.com/owner/name.git?tab=readme#top", "owner", "name"},
      {"https://github.com/%6Fwner/name", "owner", "name"},
      {"https://github.com/own%2Fer/name", "own", "er/name"},
      {"https://github.com:443/owner/name", "owner", "name"},
      {"https://github.com//name", "", "name"},
      {"https://github.com/owner/", "owner", ""},
      {"HTTPS://github.com/owner/name", "owner", "name"},
      {"Git://github.com/owner/name", "owner", "name"},
      {"https://user:pw@github.com/owner/name", "owner", "name"},
      {"https://me@example.org@github.com/owner/name", "owner", "name"},
      {"https://a@b:c@github.com/owner/name", "owner", "name"},
      {"https://[::1]:8080/owner/name", "owner", "name"},
      {"https://127.0.0.1/owner/name", "owner", "name"},
      {"https:/owner/name", "owner", "name"},
      {"https:///owner/name", "owner", "name"},
      {"git@github.com:/owner/name", "", "owner/name"},
      {"git@github.com:owner:x/name", "owner:x", "name"},
      {"git@github.com:owner/na me\x01\xff", "owner", "na me\x01\xff"},
      {"git@:/", "", ""},
  };
  for (const Case& c : cases) {
    Repository r;
    // The result is assigned inside the lambda, so after an unexpected stop r keeps its default
    // fields and the checks below name the URL that failed.
    std::string stop = StopMessage([&] { r = NewRepositoryFromURL(c.url); });
    EXPECT_EQ(stop, "(no stop)") << c.url;
    EXPECT_EQ(r.User, c.user) << c.url;
    EXPECT_EQ(r.Name, c.name) << c.url;
    EXPECT_EQ(r.Path, dir_) << c.url;
  }
  // The working tree is asked for once per repository, after the URL.
  std::string calls;
  for (size_t i = 0; i < std::size(cases); ++i) {
    calls += "rev-parse --show-cdup\n";
  }
  EXPECT_EQ(Calls(), calls);
}

// The three messages tell which branch refused the URL: a web scheme without owner and name, a
// parsed text of another kind, or a text that went to the SSH form and did not fit it.
TEST_F(RepositoryTest, UnusableURLsStopBeforeGit) {
  const std::string web = "Invalid https URL for GitHub repository: ";
  const std::string any = "Invalid URL for GitHub: ";
  const std::string ssh = "Invalid git@ URL for GitHub repository: ";
  const std::pair<std::string, std::string> cases[] = {
      {"https://github.com", web + "https://github.com"},
      {"https://github.com/", web + "https://github.com/"},
      {"https://github.com/owner", web + "https://github.com/owner"},
      {"https://github.com/owner?x=/a/b#c/d",
       web + "https://github.com/owner?x=/a/b#c/d"},
      {"https://github.com?x=/a/b", web + "https://github.com?x=/a/b"},
      {"https://github.com#f?x/a/b", web + "https://github.com#f?x/a/b"},
      {"HTTPS://github.com/%6Fwner", web + "https://github.com/%6Fwner"},
      {"https:owner/name", web + "https:owner/name"},  // opaque: no path
      {"git:owner/name?q#f", web + "git:owner/name?q#f"},
      {"https:", web + "https:"},
      {"https://a@b@github.com", web + "https://a%40b@github.com"},
      {"http://github.com/owner/name", any + "http://github.com/owner/name"},
      {"ssh://git@github.com/owner/name",
       any + "ssh://git@github.com/owner/name"},
      {"github.com/owner/name", any + "github.com/owner/name"},
      {"//github.com/owner/name", any + "//github.com/owner/name"},
      {"git@github.com/owner/name", any + "git@github.com/owner/name"},
      {"git@github.com?x:owner/name", any + "git@github.com?x:owner/name"},
      {"", any},
      {"git@github.com:owner", ssh + "git@github.com:owner"},
      {"git@github.com:", ssh + "git@github.com:"},
      {"gitx@github.com:owner/name", ssh + "gitx@github.com:owner/name"},
      // Texts the URL parser rejects go to the SSH form.
      {"https://github.com/o%zz/name", ssh + "https://github.com/o%zz/name"},
      {"https://github.com/owner/name%",
       ssh + "https://github.com/owner/name%"},
      {"https://github.com:abc/owner/name",
       ssh + "https://github.com:abc/owner/name"},
      {"https://git%zzhub.com/owner/name",
       ssh + "https://git%zzhub.com/owner/name"},
      {"https://[::1/owner/name", ssh + "https://[::1/owner/name"},
      {"https://[::1]x/owner/name", ssh + "https://[::1]x/owner/name"},
      {"https://github.com:80:90/owner/name",
       ssh + "https://github.com:80:90/owner/name"},
      {"https://github.com/owner/name#a#b",
       ssh + "https://github.com/owner/name#a#b"},
      {"https://github.com/owner/na me",
       ssh + "https://github.com/owner/na me"},
      {"https://github.com/owner/name\n",
       ssh + "https://github.com/owner/name\n"},
      {"https://github.com/\xff/name", ssh + "https://github.com/\xff/name"},
      {":owner/name", ssh + ":owner/name"},
      {"1https://github.com/owner/name",
       ssh + "1https://github.com/owner/name"},
  };
  for (const auto& [url, message] : cases) {
    EXPECT_EQ(StopMessage([&] { NewRepositoryFromURL(url); }), message);
  }
  // An empty log shows that no refused URL got as far as running git.
  EXPECT_EQ(Calls(), "");
}

// Both ways in, the general one and the SSH one, must end in the same stop when git fails,
// although the URLs themselves are fine.
TEST_F(RepositoryTest, WorkingTreeFailureComesLast) {
  FakeGit("", "exit 128");
  EXPECT_EQ(StopMessage(
                [] { NewRepositoryFromURL("https://github.com/owner/name"); }),
            "Current directory is not in git repository");
  EXPECT_EQ(StopMessage([] { NewRepositoryFromSshURL("git@github.com:o/n"); }),
            "Current directory is not in git repository");
  // The path comes from git's answer and not from the current directory: "../.." from x/y leads
  // back to dir_.
  FakeGit("../..\n");
  WriteFile("x/y/keep", "");
  ASSERT_EQ(chdir((dir_ + "/x/y").c_str()), 0);
  EXPECT_EQ(NewRepositoryFromURL("git@github.com:o/n").Path, dir_);
}

// Sizes of about a megabyte would expose recursion over the input or repeated copying. The
// comparisons use EXPECT_TRUE so that a failure does not print the whole text.
TEST_F(RepositoryTest, HugeURLs) {
  const std::string long_name(1 << 20, 'n');
  Repository r = NewRepositoryFromURL("https://github.com/o/" + long_name);
  EXPECT_TRUE(r.Name == long_name);
  std::string escaped = "https://github.com/o/";
  // 100000 escapes of three characters each decode to 100000 letters "A".
  for (int i = 0; i < 100000; ++i) escaped += "%41";
  EXPECT_TRUE(NewRepositoryFromURL(escaped).Name == std::string(100000, 'A'));
  // The path is 2^20 + 1 slashes: owner empty, the name all the rest.
  std::string slashes = "https://github.com/" + std::string(1 << 20, '/');
  // The owner lies between the first two slashes and is empty. Those two are used up, so 2^20 + 1
  // - 2 = 2^20 - 1 slashes remain for the name.
  r = NewRepositoryFromURL(slashes);
  EXPECT_EQ(r.User, "");
  EXPECT_TRUE(r.Name == std::string((1 << 20) - 1, '/'));
}

// Path is decoded while Text keeps the escapes: "%6Fwner" reads "owner" in one and stays as
// written in the other. The scheme is put in lower case, the host is not. "https:o/n" has no slash
// after the colon, so its path stays empty. In "a?b:c" the colon follows the "?" and therefore
// ends no scheme.
TEST(ParseURLTest, Parts) {
  struct Case {
    std::string in, scheme, path, text;
  };
  const Case cases[] = {
      {"HTTPS://u@GitHub.com:443/%6Fwner/n?q=%41#f", "https", "/owner/n",
       "https://u@GitHub.com:443/%6Fwner/n?q=%41#f"},
      {"https://a@b@github.com/o/n", "https", "/o/n",
       "https://a%40b@github.com/o/n"},
      {"https:o/n?q#f", "https", "", "https:o/n?q#f"},
      {"https:///o/n", "https", "/o/n", "https:///o/n"},
      {"https://@github.com", "https", "", "https://@github.com"},
      {"https://github.com/o/%00n", "https", std::string("/o/\0n", 5),
       "https://github.com/o/%00n"},
      {"a?b:c", "", "a", "a?b:c"},
      {"git@github.com", "", "git@github.com", "git@github.com"},
  };
  for (const Case& c : cases) {
    std::optional<ParsedURL> u = ParseURL(c.in);
    // ASSERT ends the test here, since the lines below read through the optional.
    ASSERT_TRUE(u.has_value()) << c.in;
    EXPECT_EQ(u->Scheme, c.scheme) << c.in;
    EXPECT_EQ(u->Path, c.path) << c.in;
    EXPECT_EQ(u->Text, c.text) << c.in;
  }
}

TEST(ParseURLTest, AnyBytesAreSafe) {
  // Random texts over the characters that steer a URL parse; a path that the
  // web form reads always begins with "/".
  const std::string alphabet = "ab:/?#@%[]1.F\n\xff";
  // The seed is fixed, so a failing text comes up again at the same i in the next run.
  std::mt19937 gen(7);
  for (int i = 0; i < 20000; ++i) {
    std::string s = "https://";
    if (i % 2) s.clear();
    size_t n = gen() % 24;
    for (size_t j = 0; j < n; ++j) s += alphabet[gen() % alphabet.size()];
    std::optional<ParsedURL> u = ParseURL(s);
    // Texts without a scheme may have a path such as "a", and a scheme without a slash after it
    // leaves the path empty, so neither is held to the rule. For them the test is that parsing
    // returns at all.
    if (u && !u->Path.empty() && !u->Scheme.empty()) {
      EXPECT_EQ(u->Path[0], '/') << s;
    }
  }
}

}  // namespace
}  // namespace tplforge
