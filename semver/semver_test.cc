/*
 * Checks reading, printing and comparing versions, mostly by tables of literal text run through a
 * loop. Good text must come back unchanged through Parse and ToString, and its parts must land in
 * the right fields. Bad text must give the exact message of the first rule it breaks. Equality is
 * tried on parsed pairs, and the tests share no state.
 */
#include "semver/semver.h"

#include <gtest/gtest.h>

namespace semver {
namespace {

TEST(SemverTest, ParsesAndPrintsBack) {
  // The largest 64-bit number stands in each numeric place. "00a" and "001" keep their leading
  // zeroes, one being alphanumeric and the other a build identifier, and a lone "-" is a valid
  // identifier.
  const char* cases[] = {
      "0.0.0",
      "1.3.0",
      "1.2.3-beta.1+build.7",
      "1.2.3-beta+x",
      "1.2.3-0.a-b.00a+001.-",
      "1.2.3+a-b",  // "-" after "+" belongs to the build part
      "18446744073709551615.18446744073709551615.18446744073709551615",
      "1.2.3-18446744073709551615",
  };
  for (const char* text : cases) {
    auto v = Parse(text);
    // Stops the test before a failed result is dereferenced below.
    ASSERT_TRUE(v.ok()) << text << ": " << v.status().message();
    EXPECT_EQ(ToString(*v), text);
  }
}

TEST(SemverTest, SplitsIntoFields) {
  auto v = Parse("1.2.3-beta.1+build.7");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  ASSERT_EQ(v->pre.size(), 2u);
  // An alphanumeric identifier keeps number 0; the comparison covers all three fields, so a stray
  // value there would fail.
  EXPECT_EQ(v->pre[0], (PreRelease{"beta", false, 0}));
  EXPECT_EQ(v->pre[1], (PreRelease{"1", true, 1}));
  // "7" stays text here, since build identifiers are not turned into numbers.
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));

  auto big = Parse("18446744073709551615.0.1");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->major, UINT64_MAX);
}

TEST(SemverTest, FirstFailingRuleGivesTheMessage) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "Version string empty"},
      {"1", "No Major.Minor.Patch elements found"},
      {"1.2", "No Major.Minor.Patch elements found"},
      {"x1.2.3", "Invalid character(s) found in major number \"x1\""},
      {"01.2.3", "Major number must not contain leading zeroes \"01\""},
      {"0a.2.3", "Invalid character(s) found in major number \"0a\""},
      {".2.3", "strconv.ParseUint: parsing \"\": invalid syntax"},
      {"18446744073709551616.2.3",
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of "
       "range"},
      {"1.y.3", "Invalid character(s) found in minor number \"y\""},
      {"1.00.3", "Minor number must not contain leading zeroes \"00\""},
      {"1..3", "strconv.ParseUint: parsing \"\": invalid syntax"},
      {"1.2.3.4", "Invalid character(s) found in patch number \"3.4\""},
      {"1.2.3 final",
       "Invalid character(s) found in patch number \"3 final\""},
      {"1.2.03", "Patch number must not contain leading zeroes \"03\""},
      {"1.2.", "strconv.ParseUint: parsing \"\": invalid syntax"},
      {"1.2.-rc", "strconv.ParseUint: parsing \"\": invalid syntax"},
      {"1.2.18446744073709551616",
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of "
       "range"},
      // The patch is checked before the pre-release, which comes before the
      // build part.
      {"1.2.x-01+", "Invalid character(s) found in patch number \"x\""},
      {"1.2.3-", "Prerelease is empty"},
      {"1.2.3-a..b", "Prerelease is empty"},
      {"1.2.3-rc.01",
       "Numeric PreRelease version must not contain leading zeroes \"01\""},
      {"1.2.3-01+", "Numeric PreRelease version must not contain leading "
                    "zeroes \"01\""},
      {"1.2.3-18446744073709551616",
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of "
       "range"},
      {"1.2.3-rc_1", "Invalid character(s) found in prerelease \"rc_1\""},
      {"1.2.3+", "Build meta data is empty"},
      {"1.2.3+a..b", "Build meta data is empty"},
      {"1.2.3+a_b", "Invalid character(s) found in build meta data \"a_b\""},
      {"1.2.3+\"q\\",
       "Invalid character(s) found in build meta data \"\\\"q\\\\\""},
      {"1.2.3+\n\x01\x7f\xff\xc3\xa9",
       "Invalid character(s) found in build meta data "
       "\"\\n\\x01\\x7f\\xff\xc3\xa9\""},
      {"1.2.3+\xe2\x80\x8b", "Invalid character(s) found in build meta data "
                             "\"\\u200b\""},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.text);
    ASSERT_FALSE(v.ok()) << c.text;
    // The whole message is compared, so a change of wording or quoting in the parser has to be
    // made here as well.
    EXPECT_EQ(v.status().message(), c.error) << c.text;
  }
}

TEST(SemverTest, EqualityIgnoresBuildIdentifiers) {
  // The rows differ in one place at a time: build part, pre-release, or one of the three numbers.
  // "1" against "a" sets a numeric identifier against an alphanumeric one.
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"1.3.0", "1.3.0", true},
      {"1.3.0+5", "1.3.0", true},
      {"1.3.0-rc.1+a", "1.3.0-rc.1+b", true},
      {"1.3.0-rc.1", "1.3.0", false},
      {"1.3.0-rc.1", "1.3.0-rc.2", false},
      {"1.3.0-1", "1.3.0-a", false},
      {"1.2.9", "1.3.0", false},
      {"2.3.0", "1.3.0", false},
      {"1.3.1", "1.3.0", false},
  };
  for (const auto& c : cases) {
    auto a = Parse(c.a);
    auto b = Parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    // Both orders are tried, since equality must not depend on which version comes first.
    EXPECT_EQ(Equal(*a, *b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(Equal(*b, *a), c.equal) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace semver
