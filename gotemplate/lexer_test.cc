/*
 * Runs whole templates through the lexer and compares the resulting token stream, flattened into
 * one string, with an expected string. One helper shortens token kinds to labels; another pulls
 * tokens until EOF or an error and joins them with their text and position. Two tables feed that
 * second helper, one of well-formed templates and one of malformed ones. The last test calls the
 * lexer directly, because the helper stops at the first EOF or error and so cannot show what later
 * calls return.
 */
#include "gotemplate/lexer.h"

#include <string>

#include "gtest/gtest.h"

namespace gotemplate {
namespace {

// Keywords and the lone dot share "kw"; the token text printed beside it tells them apart, as in
// kw:.@3 and kw:if@2.
const char* KindName(TokenKind k) {
  switch (k) {
    case TokenKind::kError: return "error";
    case TokenKind::kEOF: return "EOF";
    case TokenKind::kText: return "text";
    case TokenKind::kLeftDelim: return "{{";
    case TokenKind::kRightDelim: return "}}";
    case TokenKind::kSpace: return "sp";
    case TokenKind::kAssign: return "=";
    case TokenKind::kDeclare: return ":=";
    case TokenKind::kPipe: return "|";
    case TokenKind::kLeftParen: return "(";
    case TokenKind::kRightParen: return ")";
    case TokenKind::kChar: return "char";
    case TokenKind::kBool: return "bool";
    case TokenKind::kCharConstant: return "charconst";
    case TokenKind::kComplex: return "complex";
    case TokenKind::kNumber: return "num";
    case TokenKind::kString: return "str";
    case TokenKind::kRawString: return "raw";
    case TokenKind::kField: return "field";
    case TokenKind::kVariable: return "var";
    case TokenKind::kIdentifier: return "id";
    default: return "kw";
  }
}

// The tokens of `text` as "kind:text@pos" joined by spaces; delimiters,
// spaces and EOF by kind alone.
std::string Lex(std::string_view text) {
  Lexer lex(text);
  std::string out;
  // The bound turns a lexer that never reaches its end into a failed comparison instead of a hang.
  // Raise it before adding a case with 100 tokens or more.
  for (int i = 0; i < 100; ++i) {
    Token t = lex.Next();
    if (!out.empty()) out += ' ';
    out += KindName(t.kind);
    bool bare = t.kind == TokenKind::kLeftDelim ||
                t.kind == TokenKind::kRightDelim ||
                t.kind == TokenKind::kSpace || t.kind == TokenKind::kEOF;
    // An error token is not bare, so its message and position are compared too.
    if (!bare) out += ":" + std::string(t.text) + "@" + std::to_string(t.pos);
    if (t.kind == TokenKind::kEOF || t.kind == TokenKind::kError) break;
  }
  return out;
}

// Positions are byte offsets into the whole template, and trimmed white space still counts: in the
// first trim case "b" is at 15, past the three bytes removed before it. A minus right after "{{"
// is a trim marker only when white space follows, so {{-3}} is the number -3.
TEST(GoTemplateLexerTest, Tokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", "EOF"},
      {"hello", "text:hello@0 EOF"},
      {"a{{.}}b", "text:a@0 {{ kw:.@3 }} text:b@6 EOF"},
      {"{{.A.B $x $ $y.C}}",
       "{{ field:.A@2 field:.B@4 sp var:$x@7 sp var:$@10 sp var:$y@12 "
       "field:.C@14 }} EOF"},
      {"{{$x := 1}}{{$x = 2}}",
       "{{ var:$x@2 sp :=::=@5 sp num:1@8 }} {{ var:$x@13 sp =:=@16 sp "
       "num:2@18 }} EOF"},
      {"{{if else end range with define template block break continue nil}}",
       "{{ kw:if@2 sp kw:else@5 sp kw:end@10 sp kw:range@14 sp kw:with@20 sp "
       "kw:define@25 sp kw:template@32 sp kw:block@41 sp kw:break@47 sp "
       "kw:continue@53 sp kw:nil@62 }} EOF"},
      {"{{true false printf é}}",
       "{{ bool:true@2 sp bool:false@7 sp id:printf@13 sp id:é@20 }} EOF"},
      {"{{(1 | len),}}",
       "{{ (:(@2 num:1@3 sp |:|@5 sp id:len@7 ):)@10 char:,@11 }} EOF"},
      {"{{1 -2 +3 .5 1e3 0x1p-2 1_000 0b1 0o7 1i 'a' '\\n'}}",
       "{{ num:1@2 sp num:-2@4 sp num:+3@7 sp num:.5@10 sp num:1e3@13 sp "
       "num:0x1p-2@17 sp num:1_000@24 sp num:0b1@30 sp num:0o7@34 sp "
       "num:1i@38 sp charconst:'a'@41 sp charconst:'\\n'@45 }} EOF"},
      {"{{1+2i -1-1i}}", "{{ complex:1+2i@2 sp complex:-1-1i@7 }} EOF"},
      {"{{\"a\\\"b\" `c\nd`}}", "{{ str:\"a\\\"b\"@2 sp raw:`c\nd`@9 }} EOF"},
      // Trim markers take the white space of the neighbouring text.
      {"a \n{{- 1 -}} \n b", "text:a@0 {{ num:1@7 }} text:b@15 EOF"},
      {"{{-3}}", "{{ num:-3@2 }} EOF"},
      {"a {{- /* c */ -}} b", "text:a@0 text:b@18 EOF"},
      {"{{/* c */}}{{/* d */}}x", "text:x@22 EOF"},
      {"x{{\n1\n}}", "text:x@0 {{ sp num:1@4 sp }} EOF"},
  };
  // Lex returns a std::string, so the comparison is by content and not by pointer. The template is
  // printed on failure to identify the case.
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
  }
}

// Each expected string ends at the error, and the tokens before it show how far the lexer got.
// Comment errors come with no "{{" before them, since a comment's delimiters produce no tokens. A
// bad number is reported at its first byte, not where scanning stopped.
TEST(GoTemplateLexerTest, Errors) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"{{", "{{ error:unclosed action@2"},
      {"{{/* x", "error:unclosed comment@2"},
      {"{{/* x */ }}", "error:comment ends before closing delimiter@2"},
      {"{{\"abc}}", "{{ error:unterminated quoted string@2"},
      {"{{\"a\nb\"}}", "{{ error:unterminated quoted string@2"},
      {"{{`abc}}", "{{ error:unterminated raw quoted string@2"},
      {"{{'a}}", "{{ error:unterminated character constant@2"},
      {"{{1x}}", "{{ error:bad number syntax: \"1x\"@2"},
      {"{{1+2}}", "{{ error:bad number syntax: \"1+2\"@2"},
      {"{{.a-b}}", "{{ error:bad character U+002D '-'@2"},
      {"{{.X}x}}", "{{ error:bad character U+007D '}'@2"},
      {"{{:}}", "{{ error:expected :=@2"},
      {"{{(1}}", "{{ (:(@2 num:1@3 error:unclosed left paren@4"},
      {"{{1)}}", "{{ num:1@2 ):)@3 error:unexpected right paren U+0029 ')'@4"},
      {"{{\xc2\xa0}}", "{{ error:unrecognized character in action: U+00A0@2"},
      {"{{\x01}}", "{{ error:unrecognized character in action: U+0001@2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
  }
}

// Errors and EOF repeat, so that a parser may read past them.
TEST(GoTemplateLexerTest, EndIsSticky) {
  // The first call returns the left delimiter; the error for the unclosed action comes with the
  // second.
  Lexer lex("{{");
  lex.Next();
  EXPECT_EQ(lex.Next().kind, TokenKind::kError);
  EXPECT_EQ(lex.Next().kind, TokenKind::kError);
  Lexer done("x");
  done.Next();
  EXPECT_EQ(done.Next().kind, TokenKind::kEOF);
  EXPECT_EQ(done.Next().kind, TokenKind::kEOF);
}

}  // namespace
}  // namespace gotemplate
