// The command line, end to end: what the built binary prints and returns for
// each argument vector that does not reach git.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "tests/tool_runner.h"

namespace {

using testing_tool::RunTool;

// Written out by hand and not taken from the program, so a changed flag or description fails the
// tests that use it. The flags are in alphabetical order.
std::string Listing() {
  return "  -contributing\n    \tImport CONTRIBUTING.md only\n"
         "  -help\n    \tShow this help\n"
         "  -issue\n    \tImport ISSUE_TEMPLATE.md only\n"
         "  -pullrequest\n    \tImport PULL_REQUEST_TEMPLATE.md only\n"
         "  -selfupdate\n    \tUpdate tplforge binary itself\n"
         "  -version\n    \tShow version\n";
}

// usageText ends in "Flags:" without a newline, so one is put in before the listing.
std::string Usage() { return std::string(tplforge::usageText) + "\n" + Listing(); }

TEST(CliTest, UsageTextShape) {
  std::string text = tplforge::usageText;
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass takes the text up to the next newline and moves `start` behind it. The text after
  // the last newline is added below the loop, so 32 lines mean 31 newlines.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  // The fixed indices below go up to 31, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "Usage: tplforge [flags]");
  EXPECT_EQ(lines[31], "Flags:");
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find('\t'), std::string::npos) << l;
    if (!l.empty()) {
      EXPECT_NE(l.back(), ' ') << l;
    }
  }
  // The three addresses start at the twentieth character.
  for (int i : {27, 28, 29}) {
    EXPECT_EQ(lines[i].substr(19, 8), "https://") << lines[i];
    // Index 18 is the nineteenth character; the blank there shows that the address does not begin
    // any earlier.
    EXPECT_EQ(lines[i][18], ' ') << lines[i];
  }
}

// One run of the program: the arguments without the program's name, and the exact output, error
// output and exit status expected.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

TEST(CliTest, ArgumentVectors) {
  const std::string usage = Usage();
  // Help goes to standard error, with status 0 when asked for by -help and 1 for -h, which is not
  // a defined flag. -help wins over -version in either order, and -version over -selfupdate. An
  // error later in the arguments beats an earlier -help. Messages about unknown flags show one
  // dash however many were typed, while syntax errors repeat the argument whole.
  const Case cases[] = {
      {{"-help"}, "", usage, 0},
      {{"--help"}, "", usage, 0},
      {{"-help=1"}, "", usage, 0},
      {{"-help=T"}, "", usage, 0},
      {{"-help=True"}, "", usage, 0},
      {{"-version"}, "1.3.0\n", "", 0},
      {{"--version=true"}, "1.3.0\n", "", 0},
      {{"-help", "-version"}, "", usage, 0},
      {{"-version", "-help"}, "", usage, 0},
      {{"-version", "-selfupdate"}, "1.3.0\n", "", 0},
      {{"-help=false", "-version"}, "1.3.0\n", "", 0},
      {{"-h"}, "", usage, 1},
      {{"--h"}, "", usage, 1},
      {{"-h=1"}, "", usage, 1},
      {{"-x"}, "", "flag provided but not defined: -x\n" + usage, 1},
      {{"--x=1"}, "", "flag provided but not defined: -x\n" + usage, 1},
      {{"-Issue"}, "", "flag provided but not defined: -Issue\n" + usage, 1},
      {{"-help", "-nope"}, "", "flag provided but not defined: -nope\n" + usage, 1},
      {{"---x"}, "", "bad flag syntax: ---x\n" + usage, 1},
      {{"-=x"}, "", "bad flag syntax: -=x\n" + usage, 1},
      {{"--="}, "", "bad flag syntax: --=\n" + usage, 1},
      {{"-issue=maybe"}, "",
       "invalid boolean value \"maybe\" for -issue: goflag.ParseBool: parsing "
       "\"maybe\": invalid syntax\n" + usage, 1},
      {{"-issue="}, "",
       "invalid boolean value \"\" for -issue: goflag.ParseBool: parsing \"\": "
       "invalid syntax\n" + usage, 1},
      {{"-version=\"a\\\n\x01\xff"}, "",
       "invalid boolean value \"\\\"a\\\\\\n\\x01\\xff\" for -version: "
       "goflag.ParseBool: parsing \"\\\"a\\\\\\n\\x01\\xff\": invalid syntax\n" +
           usage, 1},
      // The parse stops at the first argument that is no flag.
      {{"-version", "false"}, "1.3.0\n", "", 0},
      {{"-version", "-", "-x"}, "1.3.0\n", "", 0},
      {{"-version", "--", "-x"}, "1.3.0\n", "", 0},
      {{"-version", "", "-x"}, "1.3.0\n", "", 0},
      {{"-version", "foo", "-nope"}, "1.3.0\n", "", 0},
  };
  for (const Case& c : cases) {
    std::string desc;
    // The brackets keep empty arguments visible: {"-version", "", "-x"} becomes
    // "[-version][][-x]".
    for (const auto& a : c.args) desc += "[" + a + "]";
    testing_tool::ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.out, c.out) << desc;
    EXPECT_EQ(r.err, c.err) << desc;
    EXPECT_EQ(r.status, c.status) << desc;
  }
}

TEST(CliTest, ParsedFields) {
  base::StringOutput err;
  // Calls the parser directly, because the program's output does not show every field. "t" and "0"
  // are short forms of true and false.
  auto p = tplforge::ParseArgs(err, {"-issue", "-issue=false", "-contributing",
                                     "-pullrequest=t", "-selfupdate=0"});
  ASSERT_TRUE(p.ok());
  EXPECT_FALSE(p->IssueOnly);  // the last occurrence wins
  EXPECT_TRUE(p->ContributingOnly);
  EXPECT_TRUE(p->PROnly);
  EXPECT_FALSE(p->SelfUpdate);
  EXPECT_FALSE(p->Help);
  EXPECT_FALSE(p->Version);
  // A successful parse writes nothing to the error output.
  EXPECT_EQ(err.text(), "");

  // No arguments at all is a valid command line with every flag off.
  auto none = tplforge::ParseArgs(err, {});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->Help || none->Version || none->IssueOnly || none->PROnly ||
               none->ContributingOnly || none->SelfUpdate);

  // Flags before a failing argument are dropped with it.
  auto bad = tplforge::ParseArgs(err, {"-issue", "-bogus"});
  ASSERT_FALSE(bad.ok());
  // The message is also in the returned status, without the usage text that the program prints
  // after it.
  EXPECT_EQ(bad.status().message(), "flag provided but not defined: -bogus");
}

TEST(CliTest, LongAndOddArguments) {
  std::string big(100000, 'a');  // near the kernel's limit for one argument
  testing_tool::ToolResult r = RunTool({"-" + big});
  EXPECT_EQ(r.status, 1);
  // The name has to come back whole, so no fixed-size buffer may cut the message short.
  EXPECT_EQ(r.err, "flag provided but not defined: -" + big + "\n" + Usage());
  // The two bytes are not valid UTF-8. They do not start with "-", so they end the parse like any
  // other plain argument and -version still takes effect.
  r = RunTool({"-version", std::string("\xff\xfe", 2)});
  EXPECT_EQ(r.out, "1.3.0\n");
}

TEST(CliTest, SelfUpdateNeverPretendsSuccess) {
  // Whatever the network does, a failed update is status 1 with nothing on
  // standard output; success prints one of the two result lines.
  testing_tool::ToolResult r = RunTool({"-selfupdate", "-issue"});
  // Both outcomes are accepted because the result depends on the network; what is checked is that
  // status and output agree.
  if (r.status == 1) {
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  } else {
    EXPECT_EQ(r.status, 0);
    // Both result lines contain this word: "is the latest version" and "updated to version".
    EXPECT_NE(r.out.find("version"), std::string::npos);
  }
}

}  // namespace
