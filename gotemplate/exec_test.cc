/*
 * Checks template execution end to end by comparing whole strings: each expected text is either
 * the plain output or the output so far followed by the error. Templates go through
 * Template::Parse and then Execute, so a parse failure lands in the same string under a prefix of
 * its own. The table tests hand their rows to Check, which renders them with the default data. The
 * depth, long-list and nesting tests build their text in code instead, and the streaming test
 * brings its own sink to see the single writes. Since wording, columns and element cut-off are all
 * part of the compared string, changing one of them in the executor means changing rows here.
 */
#include "gotemplate/exec.h"

#include <string>

#include "gotemplate/deep_stack.h"
#include "gotemplate/template.h"
#include "gotemplate/test_values.h"
#include "gtest/gtest.h"

namespace gotemplate {
namespace {

// Folds three outcomes into one string so that a table row can state any of them: "PARSE " and the
// message if parsing fails, the bare output on success, and on a failed run the output so far,
// then "ERR " and the message. The set is parsed under the name T, which is why expected locations
// begin with "T:".
std::string Render(std::string_view text, const Value& data = testing::P()) {
  auto t = Template::Parse("T", text);
  if (!t.ok()) return "PARSE " + t.status().message();
  base::StringOutput out;
  base::Status s = t->Execute(data, out);
  if (!s.ok()) return out.text() + "ERR " + s.message();
  return out.text();
}

// The result is what Render returns, so a row for a failing template must include the output
// written before the failure, as in "xERR template: ...".
struct Case {
  const char* text;
  const char* result;
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the template text is added to the
// message because the rows have no names.
void Check(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Render(c.text), c.result) << c.text;
}

// Columns count from 0, so in {{.Foo}} the field is at column 2. In a chain the location is that
// of the failing link while the element shows the whole chain: .IsIssue.X.Y fails at column 10,
// where .X starts.
TEST(GoTemplateExecTest, DataAndFields) {
  const Case cases[] = {
      {"{{.}}", "{false true false octo-org hello-world}"},
      {"{{$}}", "{false true false octo-org hello-world}"},
      {"{{.RepoUser}}/{{.RepoName}} {{.IsIssue}}", "octo-org/hello-world true"},
      {"{{.RepoUser | len}}", "8"},
      {"{{.Foo}}",
       "ERR template: T:1:2: executing \"T\" at <.Foo>: can't evaluate field "
       "Foo in type main.Placeholders"},
      {"a\n  {{$.Foo}}",
       "a\n  ERR template: T:2:5: executing \"T\" at <$.Foo>: can't evaluate "
       "field Foo in type main.Placeholders"},
      {"{{.IsIssue.X.Y}}",
       "ERR template: T:1:10: executing \"T\" at <.IsIssue.X.Y>: can't "
       "evaluate field X in type bool"},
      {"{{(1).X}}",
       "ERR template: T:1:3: executing \"T\" at <1>: can't evaluate field X "
       "in type int"},
      {"{{(printf \"%d\" 1).X}}",
       "ERR template: T:1:15: executing \"T\" at <1>: can't evaluate field X "
       "in type string"},
      {"{{.RepoUser 1}}",
       "ERR template: T:1:2: executing \"T\" at <.RepoUser>: RepoUser has "
       "arguments but cannot be invoked as function"},
      {"{{1 | .RepoUser}}",
       "ERR template: T:1:6: executing \"T\" at <.RepoUser>: RepoUser has "
       "arguments but cannot be invoked as function"},
      // Without data (a template called without pipeline), fields are
      // no value.
      {"{{define \"a\"}}{{.X.Y}} {{.}} {{print .}}{{end}}{{template \"a\"}}",
       "<no value> <no value> <nil>"},
  };
  Check(cases);
}

// The first two rows fix the type and the value a literal gets; note that 0xE is an int but -0xE a
// float64. A float too small to represent, 1e-400, becomes 0, while 9223372036854775808, one more
// than the largest int, is an error. In 07+08i the leading zero does not make the imaginary part
// octal.
TEST(GoTemplateExecTest, ConstantsAndCommands) {
  const Case cases[] = {
      {"{{printf \"%T %T %T %T %T %T %T %T\" 'a' 1.5 1i 0x10 1e3 0xE 0x1p4 "
       "-0xE}}",
       "int float64 complex128 int float64 int float64 float64"},
      {"{{1_000}} {{0b101}} {{017}} {{0x1p-2}} {{1i}} {{1+2i}} {{-0.0}} "
       "{{1e21}} {{'\\''}} {{-0x8000000000000000}} {{1e-400}}",
       "1000 5 15 0.25 (0+1i) (1+2i) -0 1e+21 39 -9223372036854775808 0"},
      {"{{\"\\u00e9\\x41\\101\\t\"}}{{`a\rb`}}", "\xc3\xa9" "AA\tab"},
      {"{{0x1p4+2i}} {{0X1P-2+0x.8P1i}} {{1_0+2_0i}} {{5.+.5i}} {{07+08i}} "
       "{{-0-0i}} {{1e-400+1i}}",
       "(16+2i) (0.25+1i) (10+20i) (5+0.5i) (7+8i) (-0-0i) (0+1i)"},
      {"{{printf \"%w\" .}}",
       "%!w(main.Placeholders={false true false octo-org hello-world})"},
      {"{{9223372036854775808}}",
       "ERR template: T:1:2: executing \"T\" at <9223372036854775808>: "
       "9223372036854775808 overflows int"},
      {"{{3 4}}",
       "ERR template: T:1:2: executing \"T\" at <3>: can't give argument to "
       "non-function 3"},
      {"{{(1) 2}}",
       "ERR template: T:1:2: executing \"T\" at <(1) 2>: can't give argument "
       "to non-function 1"},
      {"{{1 | $}}",
       "ERR template: T:1:6: executing \"T\" at <$>: can't give argument to "
       "non-function $"},
      {"{{nil}}",
       "ERR template: T:1:2: executing \"T\" at <nil>: nil is not a command"},
      {"{{print (nil)}}",
       "ERR template: T:1:9: executing \"T\" at <nil>: nil is not a command"},
  };
  Check(cases);
}

// A piped value becomes the last argument, so {{"a" | printf "%s %s" "b"}} prints "b a". The
// number of arguments is checked before they are evaluated: {{len .Foo 1}} reports the count, not
// the missing field. A literal of the wrong type and a computed value of the wrong type have
// different messages, so both are listed.
TEST(GoTemplateExecTest, Functions) {
  const Case cases[] = {
      {"{{\"a\" | printf \"%s %s\" \"b\"}}", "b a"},
      {"{{1 | and 0}} {{0 | and 1}} {{1 | and 1}} {{0 | or 0}}", "0 0 1 0"},
      {"{{and nil 1}} {{print nil}}", "<no value> <nil>"},
      // and/or stop at the deciding argument: .Foo is never evaluated.
      {"{{or 1 .Foo}}", "1"},
      {"{{and 1 .Foo}}",
       "ERR template: T:1:8: executing \"T\" at <.Foo>: can't evaluate field "
       "Foo in type main.Placeholders"},
      {"{{len 1}}",
       "ERR template: T:1:2: executing \"T\" at <len 1>: error calling len: "
       "len of type int"},
      {"{{1 | len}}",
       "ERR template: T:1:6: executing \"T\" at <len>: error calling len: len "
       "of type int"},
      {"{{len .Foo 1}}",
       "ERR template: T:1:2: executing \"T\" at <len>: wrong number of args "
       "for len: want 1 got 2"},
      {"{{print len}}",
       "ERR template: T:1:8: executing \"T\" at <len>: wrong number of args "
       "for len: want 1 got 0"},
      {"{{index}}",
       "ERR template: T:1:2: executing \"T\" at <index>: wrong number of args "
       "for index: want at least 1 got 0"},
      {"{{printf 1}}",
       "ERR template: T:1:9: executing \"T\" at <1>: expected string; found 1"},
      {"{{printf .IsIssue}}",
       "ERR template: T:1:9: executing \"T\" at <.IsIssue>: wrong type for "
       "value; expected string; got bool"},
      {"{{printf nil}}",
       "ERR template: T:1:9: executing \"T\" at <nil>: cannot assign nil to "
       "string"},
      {"{{1 | printf}}",
       "ERR template: T:1:6: executing \"T\" at <printf>: wrong type for "
       "value; expected string; got int"},
      // Elements are cut after 20 characters, not bytes.
      {"{{index \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\" 99}}",
       "ERR template: T:1:2: executing \"T\" at <index \"\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9\xc3\xa9\xc3\xa9...>: error calling index: index out of range: "
       "99"},
  };
  Check(cases);
}

// Plain = changes the variable where it was declared, while := inside a block makes a new one that
// ends with the block; the third row therefore prints 2 and then 1. A variable declared in the
// header of an if is still visible in its else branch. Assigning to an undeclared variable fails
// in execution, not in parsing, and is located at the value.
TEST(GoTemplateExecTest, Variables) {
  const Case cases[] = {
      {"{{$x := 1}}{{$x = 2}}{{$x}}", "2"},
      {"{{$x := 1}}{{if 1}}{{$x = 2}}{{end}}{{$x}}", "2"},
      {"{{$x := 1}}{{if 1}}{{$x := 2}}{{$x}}{{end}}{{$x}}", "21"},
      {"{{with $x := 1}}{{$x}}{{.}}{{end}}", "11"},
      {"{{if $x := 0}}{{else}}{{$x}}{{end}}", "0"},
      {"{{$}}{{$ = 1}}{{$}}", "{false true false octo-org hello-world}1"},
      {"{{$x := 1}}{{$x 2}}",
       "ERR template: T:1:13: executing \"T\" at <$x>: can't give argument "
       "to non-function $x"},
      {"{{$x = 1}}",
       "ERR template: T:1:7: executing \"T\" at <1>: undefined variable: $x"},
      {"{{$x := 1}}{{$x.Y}}",
       "ERR template: T:1:15: executing \"T\" at <$x.Y>: can't evaluate field "
       "Y in type int"},
      // A called template sees only its own $.
      {"{{define \"a\"}}{{$}}{{end}}{{$x := 5}}{{template \"a\" 3}}{{$x}}",
       "35"},
  };
  Check(cases);
}

// The rows take false, 0, 0.0 and the empty string as false and a struct as true. A with changes
// dot for its body only, so the else branch of {{with ""}} can still read .IsIssue from the outer
// data.
TEST(GoTemplateExecTest, IfWith) {
  const Case cases[] = {
      {"{{if .IsIssue}}issue{{else if .IsPullRequest}}pr{{else}}other{{end}}",
       "issue"},
      {"{{if .IsPullRequest}}pr{{else if .IsContributing}}c{{else}}x{{end}}",
       "x"},
      {"{{if \"\"}}a{{else}}b{{end}}{{if 0.0}}a{{else}}b{{end}}{{if .}}c{{end}}",
       "bbc"},
      {"{{with .RepoUser}}{{.}}{{end}}{{with \"\"}}x{{else}}-{{.IsIssue}}{{end}}",
       "octo-org-true"},
      {"{{with 0}}a{{else with .RepoName}}{{.}}{{else}}c{{end}}",
       "hello-world"},
      {"{{with 0}}a{{else with \"\"}}b{{else}}{{.RepoUser}}{{end}}", "octo-org"},
      {"{{if .Foo}}{{end}}",
       "ERR template: T:1:5: executing \"T\" at <.Foo>: can't evaluate field "
       "Foo in type main.Placeholders"},
  };
  Check(cases);
}

// An integer range counts from 0 to n-1 and keeps the operand's type, so the byte 3 yields uint8
// values; "uint80" is the type followed by the value 0. Zero and negative counts run the else
// branch with dot unchanged. Break leaves the innermost loop only: in the nested row each outer
// pass prints $i and 0, giving "00" and "10".
TEST(GoTemplateExecTest, Range) {
  const Case cases[] = {
      {"{{range 3}}{{.}}{{end}}", "012"},
      {"{{range $i := 3}}{{$i}}{{.}}{{end}}", "001122"},
      {"{{range 0}}x{{else}}empty {{.IsIssue}}{{end}}", "empty true"},
      {"{{range -2}}x{{else}}neg{{end}}", "neg"},
      {"{{range $i := 5}}{{if eq $i 3}}{{break}}{{end}}{{$i}}{{end}}", "012"},
      {"{{range $i := 5}}{{if eq $i 1 3}}{{continue}}{{end}}{{$i}}{{end}}",
       "024"},
      {"{{range $i := 2}}{{range 2}}{{if eq . 1}}{{break}}{{end}}{{$i}}{{.}}"
       "{{end}}{{end}}",
       "0010"},
      {"{{range $i := (index \"\\x03\" 0)}}{{printf \"%T%v \" $i $i}}{{end}}",
       "uint80 uint81 uint82 "},
      {"{{$n := 0}}{{range $i := 4}}{{$n = $i}}{{end}}{{$n}}", "3"},
      {"{{range $i, $x := 3}}{{end}}",
       "ERR template: T:1:18: executing \"T\" at <3>: can't use 3 to iterate "
       "over more than one variable"},
      {"{{range .RepoUser}}{{end}}",
       "ERR template: T:1:8: executing \"T\" at <.RepoUser>: range can't "
       "iterate over octo-org"},
      {"{{range .}}{{end}}",
       "ERR template: T:1:8: executing \"T\" at <.>: range can't iterate over "
       "{false true false octo-org hello-world}"},
      {"{{range 1.5}}{{end}}",
       "ERR template: T:1:8: executing \"T\" at <1.5>: range can't iterate "
       "over 1.5"},
  };
  Check(cases);
}

// An error inside a called template names that template but keeps T in the location. In the
// countdown row, len gives 2, print "2", len 1, and the two nots true; "and 0 true" is 0, so the
// slice is empty and the second call prints nothing.
TEST(GoTemplateExecTest, TemplatesAndBlocks) {
  const Case cases[] = {
      {"{{define \"a\"}}[{{.}}]{{end}}{{template \"a\" .RepoName}}"
       "{{template \"a\"}}",
       "[hello-world][<no value>]"},
      {"{{block \"b\" .RepoUser}}<{{.}}>{{end}}", "<octo-org>"},
      {"{{define \"b\"}}override{{end}}{{block \"b\" .}}default{{end}}",
       "PARSE template: T:1: template: multiple definition of template "
       "\"b\""},
      {"{{define \"T\"}}defined{{end}}", "defined"},
      {"{{define \"a\"}}{{.Foo}}{{end}}x{{template \"a\" .}}",
       "xERR template: T:1:16: executing \"a\" at <.Foo>: can't evaluate "
       "field Foo in type main.Placeholders"},
      {"{{template \"x\"}}",
       "ERR template: T:1:11: executing \"T\" at <{{template \"x\"}}>: "
       "template \"x\" not defined"},
      {"{{template \"a\" $x := 1}}",
       "ERR template: T:1:11: executing \"T\" at <{{template \"a\" $x :=...>: "
       "template \"a\" not defined"},
      // Countdown through recursion.
      {"{{define \"c\"}}{{if .}}{{.}}{{template \"c\" (slice \"ab\" 0 (len . | "
       "print | len | not | not | and 0))}}{{end}}{{end}}{{template \"c\" "
       "\"ab\"}}",
       "ab"},
  };
  Check(cases);
}

// Endless recursion stops at Go's depth, without a deep machine stack.
TEST(GoTemplateExecTest, DepthLimit) {
  // The location is that of the template name in the inner call: 14 characters of define, then
  // "{{template " put it at column 25.
  EXPECT_EQ(Render("{{define \"a\"}}{{template \"a\" .}}{{end}}{{template \"a\" .}}"),
            "ERR template: T:1:25: executing \"a\" at <{{template \"a\" .}}>: "
            "exceeded maximum template depth (100000)");
  // The main template can call itself under the parse name, without any define.
  EXPECT_EQ(Render("{{template \"T\"}}"),
            "ERR template: T:1:11: executing \"T\" at <{{template \"T\"}}>: "
            "exceeded maximum template depth (100000)");
  // Each level calls from inside an open with, range and if, so their state piles up with the
  // calls; the limit must still be reached with the same message.
  EXPECT_EQ(Render("{{define \"a\"}}{{with 1}}{{range 1}}{{if 1}}{{template \"a\"}}"
                "{{end}}{{end}}{{end}}{{end}}{{template \"a\"}}"),
            "ERR template: T:1:54: executing \"a\" at <{{template \"a\"}}>: "
            "exceeded maximum template depth (100000)");
}

// Lists of many items run in order, and break out of them.
TEST(GoTemplateExecTest, LongLists) {
  // The expected text has 0 for $i throughout because the break at the end of the body stops the
  // loop in its first pass. If the break were lost, a second run of "1-" items would follow.
  std::string body, want;
  for (int i = 0; i < 10000; ++i) {
    body += "{{$i}}-" + std::to_string(i) + " ";
    want += "0-" + std::to_string(i) + " ";
  }
  EXPECT_EQ(Render("{{range $i := 2}}" + body + "{{break}}{{end}}"), want);
  // More commands in a pipeline than a node's header counts.
  std::string pipe = "{{\"x\"";
  // Printing a lone string gives the same string, so after 70000 steps the value is still "x" and
  // its length 1.
  for (int i = 0; i < 70000; ++i) pipe += " | print";
  EXPECT_EQ(Render(pipe + " | len}}"), "1");
}

// Templates nested to the parser's bound run, and fail, as Go's do.
TEST(GoTemplateExecTest, DeepNesting) {
  // The results below have a bound of 10000 worked into them, such as column 10002 for an operand
  // behind "{{" and n parentheses. A change of the constant needs new numbers there.
  const int n = kMaxNestingDepth;
  auto repeat = [](std::string_view s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
  };
  const std::string parens = std::string(n, '(');
  const std::string closes = std::string(n, ')');
  // Each text nests exactly n levels. In the second case the innermost print joins 1 and
  // hello-world to 12 characters and each further one adds a 1, so the length is 11 + 9999 =
  // 10010. The third has 5000 ifs, 4999 withs and one parenthesis. In the last, the message shows
  // the operand with one pair of parentheses less.
  struct {
    std::string text, result;
  } cases[] = {
      {"{{" + parens + "1" + closes + "}}", "1"},
      {"{{print " + repeat("(print 1 ", n - 1) + "(.RepoName)" +
           std::string(n - 1, ')') + " | len}}",
       "10010"},
      {repeat("{{if 1}}", n / 2) + repeat("{{with .}}", n / 2 - 1) + "{{(.RepoUser)}}" +
           repeat("{{end}}", n - 1),
       "octo-org"},
      {"{{" + parens + ".Missing" + closes + "}}",
       "ERR template: T:1:10002: executing \"T\" at <.Missing>: can't "
       "evaluate field Missing in type main.Placeholders"},
      {"{{" + parens + "1" + closes + " 2}}",
       "ERR template: T:1:2: executing \"T\" at <((((((((((((((((((((...>: "
       "can't give argument to non-function " + parens.substr(1) + "1" +
           closes.substr(1)},
  };
  for (const auto& c : cases) {
    // The texts are over 10000 characters long, so only their start goes into a failure message.
    EXPECT_EQ(Render(c.text), c.result) << c.text.substr(0, 40);
  }
  // Shallow and deep expressions alike, on either side of the depth that
  // moves evaluation to a stack of its own.
  for (int depth = 1; depth <= 40; ++depth) {
    // Each printf "%s" passes its argument on unchanged, so the result is the same at every depth.
    EXPECT_EQ(Render("{{" + repeat("(printf \"%s\" ", depth) + ".RepoUser" +
                     std::string(depth, ')') + "}}"),
              "octo-org")
        << depth;
  }
}

// Text goes to the sink as it is produced, also when execution fails.
TEST(GoTemplateExecTest, StreamsOutput) {
  // Keeps each write as a separate string, which a sink that joins them could not show. The bytes
  // are copied, so the record does not depend on how long the executor's buffer lives.
  struct Pieces : base::Output {
    std::vector<std::string> writes;
    void Write(std::string_view b) override { writes.emplace_back(b); }
  } out;
  auto t = Template::Parse("T", "a{{.RepoUser}}b{{.Foo}}c");
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t->Execute(testing::P(), out).ok());
  // The "b" is there although .Foo fails right after it, "c" is not reached, and the error goes
  // into the status only, not into the sink.
  EXPECT_EQ(out.writes, (std::vector<std::string>{"a", "octo-org", "b"}));
}

}  // namespace
}  // namespace gotemplate
