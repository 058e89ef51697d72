/*
 * Feeds template texts to ParseTemplates and compares what comes back, the printed trees or the
 * error, with expected strings. ParseDump is the path nearly every check takes: it builds a fresh
 * TreeSet, parses it as "T" and prints the trees asked for through NodeString, so no case sees
 * what another defined. The first tests are tables or short lists of small texts, one per rule of
 * the language. The later ones build their texts in loops, to hold the parser to its nesting bound
 * and to a running time in line with the input size.
 */
#include "gotemplate/parser.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace gotemplate {
namespace {

// Every tree of the parse as "NAME=TREE", sorted by name and joined by
// " ; ", or "ERR " and the error.
std::string ParseDump(std::string_view text,
                      const std::vector<std::string>& names = {"T"}) {
  // NodeString reads set.text() again when the trees are printed, so the set has to live until the
  // dump is complete.
  TreeSet set{std::string(text)};
  base::Status s = ParseTemplates("T", &set);
  // Leaves before any Find, since a set that failed to parse is unusable. The "ERR " prefix cannot
  // be mistaken for a dump, which starts with a tree's name and "=".
  if (!s.ok()) return "ERR " + s.message();
  std::vector<std::string> parts;
  // The dump follows the order of `names` and shows nothing beyond them: {"T", "a"} gives "T=out ;
  // a=in a", and a further tree in the set would go unseen.
  for (const std::string& n : names) {
    const Tree* t = set.Find(n);
    parts.push_back(n + "=" + (t ? NodeString(set.text(), *t->root) : "<none>"));
  }
  std::string out;
  // The separator goes before each part but the first. Testing `out` for emptiness is enough,
  // because a part holds at least its "=".
  for (const std::string& p : parts) out += (out.empty() ? "" : " ; ") + p;
  return out;
}

// `dump` is the tree of "T" without the "T=" in front, which CheckTrees adds. It equals `text`
// only where the parser keeps everything the text says.
struct TreeCase {
  const char* text;
  const char* dump;
};

// Streams the template text into the failure message, as the rows share one source position.
// EXPECT_EQ does not stop the loop, so one run reports all the rows that differ.
void CheckTrees(std::span<const TreeCase> cases) {
  for (const TreeCase& c : cases) {
    EXPECT_EQ(ParseDump(c.text), std::string("T=") + c.dump) << c.text;
  }
}

// Nearly all rows come back unchanged, which pins that literals print as written (0x1F stays
// hexadecimal, 1_000 keeps its underscore) and that parentheses survive, even doubled ones. Only
// the spaces next to the delimiters are dropped, as in the row "{{ 1 2.5 ... }}".
TEST(GoTemplateParserTest, Operands) {
  const TreeCase cases[] = {
      {"plain text", "plain text"},
      {"{{.}}", "{{.}}"},
      {"{{.A.B.C}}", "{{.A.B.C}}"},
      {"{{$}}{{$.A}}{{$x := .A}}{{$x.B}}{{$x = 1}}",
       "{{$}}{{$.A}}{{$x := .A}}{{$x.B}}{{$x = 1}}"},
      {"{{ 1 2.5 -3 0x1F 'a' 1i 1+2i \"s\" `r` true false nil }}",
       "{{1 2.5 -3 0x1F 'a' 1i 1+2i \"s\" `r` true false nil}}"},
      {"{{printf \"%d\" 1 | printf \"%s\" | len}}",
       "{{printf \"%d\" 1 | printf \"%s\" | len}}"},
      {"{{(1).A}}{{(len \"a\" | print).B.C}}",
       "{{(1).A}}{{(len \"a\" | print).B.C}}"},
      {"{{((1))}}", "{{((1))}}"},
      {"{{and .A .B}} {{or 1 (not 0)}} {{eq 1 2 3}}",
       "{{and .A .B}} {{or 1 (not 0)}} {{eq 1 2 3}}"},
      {"{{\"\\u00e9\" | html | js | urlquery}}",
       "{{\"\\u00e9\" | html | js | urlquery}}"},
      {"{{1_000}}{{0b1}}{{0o7}}{{017}}{{0x1p-2}}{{.5}}{{5.}}{{+5}}",
       "{{1_000}}{{0b1}}{{0o7}}{{017}}{{0x1p-2}}{{.5}}{{5.}}{{+5}}"},
  };
  CheckTrees(cases);
}

// The rows to study are those whose dump differs from the text. {{else if}} becomes an {{if}}
// nested in the else branch, so the single {{end}} of the text prints as two. In the last row the
// trim marker eats the two spaces before the comment, the comment itself vanishes, and the two
// spaces after it remain.
TEST(GoTemplateParserTest, ControlStructures) {
  const TreeCase cases[] = {
      {"{{if .A}}a{{end}}", "{{if .A}}a{{end}}"},
      {"{{if .A}}a{{else}}b{{end}}", "{{if .A}}a{{else}}b{{end}}"},
      {"{{if .A}}a{{else if .B}}b{{else}}c{{end}}",
       "{{if .A}}a{{else}}{{if .B}}b{{else}}c{{end}}{{end}}"},
      {"{{with $x := .A}}{{$x}}{{else}}none{{end}}",
       "{{with $x := .A}}{{$x}}{{else}}none{{end}}"},
      {"{{with .A}}a{{else with .B}}b{{end}}",
       "{{with .A}}a{{else}}{{with .B}}b{{end}}{{end}}"},
      {"{{range $i, $v := .}}{{$i}}{{break}}{{continue}}{{end}}",
       "{{range $i, $v := .}}{{$i}}{{break}}{{continue}}{{end}}"},
      {"{{range .}}x{{else}}y{{end}}", "{{range .}}x{{else}}y{{end}}"},
      {"{{range $i := 3}}{{if $i}}{{break}}{{end}}{{end}}",
       "{{range $i := 3}}{{if $i}}{{break}}{{end}}{{end}}"},
      {"{{template \"a\"}}{{template \"a\" .B}}",
       "{{template \"a\"}}{{template \"a\" .B}}"},
      {"{{- .A -}}  {{/* c */}}  {{.B}}", "{{.A}}  {{.B}}"},
  };
  CheckTrees(cases);
}

TEST(GoTemplateParserTest, Definitions) {
  // A {{define}} leaves nothing where it stands, so "T" is just "out".
  EXPECT_EQ(ParseDump("{{define \"a\"}}in a{{end}}out", {"T", "a"}),
            "T=out ; a=in a");
  // A {{block}} does two things: it defines "b" and leaves a call of it, with the block's pipeline
  // as argument, in the surrounding tree.
  EXPECT_EQ(ParseDump("{{block \"b\" .}}in b{{end}}", {"T", "b"}),
            "T={{template \"b\" .}} ; b=in b");
  // An empty (white-space) definition neither replaces nor clashes.
  EXPECT_EQ(ParseDump("{{define \"a\"}}x{{end}}{{define \"a\"}} {{end}}",
                      {"a"}),
            "a=x");
  // The same pair in the other order: the blank body comes first and must give way to the later
  // one.
  EXPECT_EQ(ParseDump("{{define \"a\"}} {{end}}{{define \"a\"}}y{{end}}",
                      {"a"}),
            "a=y");
  // Long lists are no different, however the parser keeps them.
  std::string spaces;
  // The second body is 10000 spaces parted by comments. It still has to count as blank; otherwise
  // the parse would fail with a multiple definition of "a".
  for (int i = 0; i < 10000; ++i) spaces += " {{/* */}}";
  EXPECT_EQ(ParseDump("{{define \"a\"}}x{{end}}{{define \"a\"}}" + spaces +
                          "{{end}}",
                      {"a"}),
            "a=x");
  std::string items;
  // The running number makes each piece of text different, so an item lost, repeated or moved
  // among the 20000 changes the dump.
  for (int i = 0; i < 10000; ++i) items += "{{.A}}" + std::to_string(i);
  EXPECT_EQ(ParseDump(items), "T=" + items);
  std::string pipe = "{{1";
  // 70000 stages are more than a 16-bit count can hold (65535).
  for (int i = 0; i < 70000; ++i) pipe += " | print";
  EXPECT_EQ(ParseDump(pipe + "}}"), "T=" + pipe + "}}");
  // The file's own text is empty beside a definition of its name.
  EXPECT_EQ(ParseDump("{{define \"T\"}}y{{end}}\xc2\xa0\n"), "T=y");
}

TEST(GoTemplateParserTest, Errors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      // Lexical errors, with the line of the failing token.
      {"{{", "template: T:1: unclosed action"},
      {"{{\n\n", "template: T:3: unclosed action started at T:1"},
      {"\n\n{{/* a\n b", "template: T:3: unclosed comment"},
      // A block's body is a template of its own, outside any action.
      {"{{block \"x\" .}}\n{{/*", "template: T:2: unclosed comment"},
      {"{{block \"x\" .}}\n{{/**/ x}}",
       "template: T:2: comment ends before closing delimiter"},
      {"{{block \"x\" .}}{{if 1}}\n{{/*",
       "template: T:2: unclosed comment in action started at T:1"},
      {"{{/* x */ }}", "template: T:1: comment ends before closing delimiter"},
      {"{{1\n\"x}}",
       "template: T:2: unterminated quoted string in action started at T:1"},
      {"{{`abc}}", "template: T:1: unterminated raw quoted string"},
      {"{{'a}}", "template: T:1: unterminated character constant"},
      {"{{.a-b}}", "template: T:1: bad character U+002D '-'"},
      {"{{1x}}", "template: T:1: bad number syntax: \"1x\""},
      {"{{\xc2\xa0}}", "template: T:1: unrecognized character in action: U+00A0"},
      {"{{:}}", "template: T:1: expected :="},
      {"{{(1}}", "template: T:1: unclosed left paren"},
      // Literals.
      {"{{0x}}", "template: T:1: illegal number syntax: \"0x\""},
      {"{{1__0}}", "template: T:1: illegal number syntax: \"1__0\""},
      {"{{1e400}}", "template: T:1: illegal number syntax: \"1e400\""},
      {"{{09}}", "template: T:1: integer overflow: \"09\""},
      {"{{18446744073709551616}}",
       "template: T:1: integer overflow: \"18446744073709551616\""},
      {"{{0x1+2i}}",
       "template: T:1: strconv.ParseFloat: parsing \"0x1\": invalid syntax"},
      // Complex literals split as fmt.Sscan splits them.
      {"{{1+i}}", "template: T:1: syntax error scanning complex number"},
      {"{{0b1+1i}}", "template: T:1: syntax error scanning complex number"},
      {"{{1e400+i}}", "template: T:1: syntax error scanning complex number"},
      {"{{1i+2i}}", "template: T:1: syntax error scanning complex number"},
      {"{{1+0o1i}}", "template: T:1: syntax error scanning complex number"},
      {"{{+i+1i}}",
       "template: T:1: strconv.ParseFloat: parsing \"+i\": invalid syntax"},
      {"{{1+.i}}",
       "template: T:1: strconv.ParseFloat: parsing \"+.\": invalid syntax"},
      {"{{1_+1i}}",
       "template: T:1: strconv.ParseFloat: parsing \"1_\": invalid syntax"},
      {"{{1e400+1i}}",
       "template: T:1: strconv.ParseFloat: parsing \"1e400\": value out of range"},
      {"{{1+0x1P99999i}}",
       "template: T:1: strconv.ParseFloat: parsing \"+0x1P99999\": value out "
       "of range"},
      {"{{'ab'}}", "template: T:1: malformed character constant: 'ab'"},
      {"{{''}}", "template: T:1: invalid syntax"},
      {"{{'\\400'}}", "template: T:1: invalid syntax"},
      {"{{\"\\q\"}}", "template: T:1: invalid syntax"},
      // Unexpected tokens.
      {"{{1)}}", "template: T:1: unexpected \")\" in command"},
      {"{{|1}}", "template: T:1: unexpected \"|\" in command"},
      {"{{1,2}}", "template: T:1: unexpected \",\" in operand"},
      {"{{.X(1)}}", "template: T:1: unexpected \"(\" in operand"},
      {"{{1..2}}", "template: T:1: unexpected \".2\" in operand"},
      {"{{\"a\".X}}", "template: T:1: unexpected . after term \"\\\"a\\\"\""},
      {"{{nil.X}}", "template: T:1: unexpected . after term \"nil\""},
      {"{{template 12345678901234}}",
       "template: T:1: unexpected \"1234567890\"... in template clause"},
      {"{{define .}}{{end}}", "template: T:1: unexpected <.> in define clause"},
      {"{{if 1}}{{define \"a\"}}{{end}}{{end}}",
       "template: T:1: unexpected <define> in command"},
      {"{{range 1}}{{else if 1}}{{end}}", "template: T:1: unexpected <if> in input"},
      // Structure.
      {"a\n{{if 1}}\nb", "template: T:3: unexpected EOF"},
      {"hello{{range .x}}{{else}}", "template: T:1: unexpected EOF"},
      {"{{if 1}}{{range 1}}{{else}}\n", "template: T:2: unexpected EOF"},
      {"{{if 1}}{{else}}", "template: T:1: unexpected EOF"},
      {"{{with 1}}{{else}}", "template: T:1: unexpected EOF"},
      {"{{if 1}}{{else if 1}}{{else}}", "template: T:1: unexpected EOF"},
      {"{{end}}", "template: T:1: unexpected {{end}}"},
      {"{{else}}", "template: T:1: unexpected {{else}}"},
      {"{{end 1}}", "template: T:1: unexpected \"1\" in end"},
      {"{{else 1}}", "template: T:1: unexpected \"1\" in else"},
      {"{{if 1}}\n{{else}}\n{{else}}\n{{end}}",
       "template: T:3: expected end; found {{else}}"},
      {"{{define \"a\"}}{{else}}{{end}}",
       "template: T:1: unexpected {{else}} in define clause"},
      {"{{block \"a\" .}}\n{{else}}{{end}}",
       "template: T:1: unexpected {{else}} in block clause"},
      {"{{define}}", "template: T:1: unexpected \"}}\" in define clause"},
      {"{{define \"a\"}}x{{end}}\n{{define \"a\"}}y{{end}}\n",
       "template: T:2: template: multiple definition of template \"a\""},
      {"x\n{{define \"T\"}}y{{end}}",
       "template: T:2: template: multiple definition of template \"T\""},
      {"{{break}}", "template: T:1: {{break}} outside {{range}}"},
      {"{{range 1}}{{continue}}{{else}}{{continue}}{{end}}",
       "template: T:1: {{continue}} outside {{range}}"},
      {"{{range .}}{{block \"a\" .}}{{break}}{{end}}{{end}}",
       "template: T:1: {{break}} outside {{range}}"},
      {"{{range .}}{{break 1}}{{end}}", "template: T:1: unexpected \"1\" in {{break}}"},
      // Pipelines and variables.
      {"{{foo}}", "template: T:1: function \"foo\" not defined"},
      {"{{/* a */}}\n{{1 2 3\nfoo}}", "template: T:3: function \"foo\" not defined"},
      {"{{if}}{{end}}", "template: T:1: missing value for if"},
      {"{{ -}}", "template: T:1: missing value for command"},
      {"{{()}}", "template: T:1: missing value for parenthesized pipeline"},
      {"{{block \"a\"}}{{end}}", "template: T:1: missing value for block clause"},
      {"{{1|2}}", "template: T:1: non executable command in pipeline stage 2"},
      {"{{$x}}", "template: T:1: undefined variable \"$x\""},
      {"{{with $x := 1}}{{end}}{{$x}}", "template: T:1: undefined variable \"$x\""},
      {"{{block \"a\" .}}{{$x := 1}}{{end}}{{$x}}",
       "template: T:1: undefined variable \"$x\""},
      {"{{$x, $y := 1}}", "template: T:1: too many declarations in command"},
      {"{{range $i, $x, $y := 3}}{{end}}",
       "template: T:1: too many declarations in range"},
      {"{{range $x, 1}}{{end}}", "template: T:1: range can only initialize variables"},
  };
  // A text that parses after all dumps as "T=..." and so cannot match the "ERR " put in front
  // here.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDump(c.text), std::string("ERR ") + c.error) << c.text;
  }
}

// Nesting to the bound parses, whatever the kind; one level more fails
// with Go's message, and far deeper nesting fails the same way instead of
// overflowing the stack.
TEST(GoTemplateParserTest, NestingLimits) {
  // `n` levels, the i-th opened by opens[i % size] and closed by {{end}},
  // around `inner`. Each block gets a name of its own.
  auto blocks = [](int n, std::vector<std::string> opens,
                   std::string_view inner) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      // Taking the index modulo the size repeats the list of openers, so one helper serves both a
      // single kind and a mixture.
      const std::string& open = opens[i % opens.size()];
      // "block" is a keyword of this helper and not template text. Level 7 opens with {{block "b7"
      // 1}}; with one name for all levels the parse would stop at a multiple definition before it
      // reached the bound.
      s += open == "block" ? "{{block \"b" + std::to_string(i) + "\" 1}}"
                           : open;
    }
    s += inner;
    // {{end}} closes every kind of opener, so only the number of levels matters here.
    for (int i = 0; i < n; ++i) s += "{{end}}";
    return s;
  };
  auto parens = [](int n) {
    // parens(2) gives "{{((1))}}", two levels.
    return "{{" + std::string(n, '(') + "1" + std::string(n, ')') + "}}";
  };
  // Each maker must return exactly n counted levels, because the loop below expects n at the bound
  // to parse and n + 1 to fail. A maker that is off by one breaks one of the two checks.
  const std::function<std::string(int)> kinds[] = {
      parens,
      [&](int n) { return blocks(n, {"{{if 1}}"}, "x"); },
      [&](int n) { return blocks(n, {"{{range 1}}"}, "x"); },
      [&](int n) { return blocks(n, {"{{with 1}}"}, "x"); },
      [&](int n) { return blocks(n, {"block"}, "x"); },
      [&](int n) {
        // The {{define}} around the n levels adds none of its own: with it, n at the bound still
        // has to parse.
        return "{{define \"d\"}}" + blocks(n, {"{{if 1}}"}, "x") + "{{end}}";
      },
      // Kinds mixed, ending in parentheses: all count together.
      [&](int n) {
        // n - 1 blocks and the one pair of parentheses inside them make n levels.
        return blocks(n - 1,
                      {"{{if 1}}", "{{with 1}}", "{{range 1}}", "block"},
                      "{{(1)}}");
      },
      [&](int n) {
        std::string s = "{{if 0}}";
        // Each {{else if}} nests in the else branch before it and so counts as a level, though one
        // {{end}} closes the whole chain. For n = 3 the loop adds two of them to the opening
        // {{if}}.
        for (int i = 1; i < n; ++i) s += "{{else if 0}}";
        return s + "{{end}}";
      },
  };
  for (const auto& make : kinds) {
    const std::string deepest = make(kMaxNestingDepth);
    // Two characters are enough to tell "T=" from "ER", and they keep a huge dump out of the
    // failure message. For the {{define}} kind the tree of "T" is empty and "T=" is the whole
    // dump.
    EXPECT_EQ(ParseDump(deepest).substr(0, 2), "T=") << deepest.substr(0, 40);
    EXPECT_EQ(ParseDump(make(kMaxNestingDepth + 1)),
              "ERR template: T:1: max expression depth exceeded")
        << deepest.substr(0, 40);
  }
  EXPECT_EQ(ParseDump(parens(1000000)),
            "ERR template: T:1: max expression depth exceeded");
  // Holds only while kMaxNestingDepth is below 100000; with a larger bound this text would be
  // legal.
  EXPECT_EQ(ParseDump(blocks(100000, {"{{if 1}}"}, "")),
            "ERR template: T:1: max expression depth exceeded");
}

// A tree at the bound prints itself back whole.
TEST(GoTemplateParserTest, DeepTreesPrint) {
  std::string ifs;
  for (int i = 0; i < kMaxNestingDepth; ++i) ifs += "{{if 1}}";
  for (int i = 0; i < kMaxNestingDepth; ++i) ifs += "{{end}}";
  // NestingLimits looks only at the start of the dump; here the whole of it is compared, so
  // NodeString too has to cope with a tree at the bound.
  EXPECT_EQ(ParseDump(ifs), "T=" + ifs);
  std::string parens = "{{" + std::string(kMaxNestingDepth, '(') + "1" +
                       std::string(kMaxNestingDepth, ')') + "}}";
  EXPECT_EQ(ParseDump(parens), "T=" + parens);
}

// Large inputs parse in linear time: this would take minutes if any step
// were quadratic.
TEST(GoTemplateParserTest, LargeInputs) {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    // $v is declared anew on each line outside any block, so no {{end}} closes its scope and
    // 100000 declarations pile up, while each use must still be resolved quickly.
    text += "line {{$v := .A}}{{if $v}}{{$v}}{{else}}{{/* c */}}{{end}}\n";
  }
  // Adds one stretch of 4 MiB of plain text, then a NUL and a byte that is invalid in UTF-8, both
  // of which must pass as text. The explicit length 2 is needed because a C string would end at
  // the NUL.
  text += std::string(4 << 20, 'x') + std::string("\0\xff", 2);
  TreeSet set{text};
  EXPECT_TRUE(ParseTemplates("T", &set).ok());
  std::string comments;
  // Comments leave nothing in the tree, so 200000 of them in a row dump as a bare "T=".
  for (int i = 0; i < 200000; ++i) comments += "{{/* c */}}";
  EXPECT_EQ(ParseDump(comments), "T=");
}

}  // namespace
}  // namespace gotemplate
