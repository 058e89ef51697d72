/*
 * Checks which words the boolean parser takes, where flag parsing stops, how the listing is laid
 * out and what an undefined help flag does, and also how base::Quote escapes. Output goes to a
 * StringOutput, so the tests can compare the exact text.
 */
#include "goflag/flag_set.h"

#include <gtest/gtest.h>

#include "base/quote.h"

namespace goflag {
namespace {

TEST(FlagSetTest, ParseBoolWords) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(*ParseBool(t)) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_FALSE(*ParseBool(f)) << f;
  }
  for (const char* bad : {"", "yes", "tRUE", " true", "2"}) {
    EXPECT_FALSE(ParseBool(bad).ok()) << bad;
  }
}

TEST(FlagSetTest, ListingFormsAndRest) {
  base::StringOutput out;
  FlagSet set("x");
  set.SetOutput(&out);
  set.Bool("zeta", false, "Last");
  set.Bool("a", true, "Short");
  // Parsing stops at "rest", so the later "-a" is left as an argument although a flag of that name
  // exists.
  ASSERT_TRUE(set.Parse({"-zeta", "rest", "-a"}).ok());
  EXPECT_EQ(set.Args(), (std::vector<std::string>{"rest", "-a"}));
  set.PrintDefaults();
  EXPECT_EQ(out.text(), "  -a\tShort (default true)\n  -zeta\n    \tLast\n");
}

TEST(FlagSetTest, HelpWhenUndefinedCallsUsageOnly) {
  base::StringOutput out;
  FlagSet set("x");
  set.SetOutput(&out);
  int calls = 0;
  set.SetUsage([&] { ++calls; });
  base::Status s = set.Parse({"-help"});
  EXPECT_EQ(s.message(), kHelpRequested);
  EXPECT_EQ(calls, 1);
  // Empty output shows that the custom usage function replaced the default one and that no message
  // was written.
  EXPECT_EQ(out.text(), "");
}

TEST(QuoteTest, Escapes) {
  const struct {
    // A std::string can hold a NUL byte; that case gives its length explicitly.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x1f\x7f", 3), "\"\\x00\\x1f\\x7f\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},
      {"h\xc3\xa9llo \xe4\xb8\x96", "\"h\xc3\xa9llo \xe4\xb8\x96\""},
      {"\xc2\x85\xc2\xa0", "\"\\u0085\\u00a0\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(base::Quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace goflag
