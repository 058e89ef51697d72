// The lexer: a state machine pulled one token at a time by the parser.
// Its acceptance rules follow Go's text/template lexer exactly, because
// which texts are numbers, fields or errors is visible in the messages.
#include "gotemplate/lexer.h"

#include <array>

#include "base/quote.h"
#include "base/utf8.h"
#include "gotemplate/char_class.h"

namespace gotemplate {
namespace {

constexpr std::string_view kLeftDelimText = "{{";
constexpr std::string_view kRightDelimText = "}}";
// This lies beyond the last Unicode code point, so no decoded rune can be mistaken for the end of
// the text.
constexpr char32_t kEndOfText = 0xFFFFFFFF;

// White space inside an action, which is ASCII only (Unicode's is
// base::IsSpace).
bool IsSpace(char32_t r) {
  return r == ' ' || r == '\t' || r == '\r' || r == '\n';
}

constexpr std::array<bool, 128> kAsciiAlphaNumeric = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c) {
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
  }
  return t;
}();

// REQUIRES: r < 0x80
bool IsAsciiAlphaNumeric(char32_t r) { return kAsciiAlphaNumeric[r]; }

bool IsAlphaNumeric(char32_t r) {
  if (r < 0x80) return IsAsciiAlphaNumeric(r);
  return IsLetter(r) || IsDigit(r);
}

// "-" followed by white space, after a left delimiter.
bool HasLeftTrimMarker(std::string_view s) {
  // The white space is required, because without it the dash is a sign: "{{-3}}" holds the number
  // -3, while "{{- 3}}" trims and holds 3.
  return s.size() >= 2 && s[0] == '-' && IsSpace(s[1]);
}

// White space followed by "-", before a right delimiter.
bool HasRightTrimMarker(std::string_view s) {
  // The delimiter itself is not checked here; callers look for it two bytes further on.
  return s.size() >= 2 && IsSpace(s[0]) && s[1] == '-';
}

size_t LeadingSpace(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsSpace(s[n])) ++n;
  return n;
}

size_t TrailingSpace(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsSpace(s[s.size() - 1 - n])) ++n;
  return n;
}

// Go's %#U of a character: "U+0041 'A'".
std::string DescribeRune(char32_t r) {
  std::string s;
  base::AppendUnicodeNotation(&s, r, 4, true);
  return s;
}

struct Keyword {
  std::string_view word;
  TokenKind kind;
};

// `true` and `false` are missing because LexIdentifier gives them a token kind of their own,
// kBool.
constexpr std::array<Keyword, 11> kKeywords = {{
    {"block", TokenKind::kBlock},
    {"break", TokenKind::kBreak},
    {"continue", TokenKind::kContinue},
    {"define", TokenKind::kDefine},
    {"else", TokenKind::kElse},
    {"end", TokenKind::kEnd},
    {"if", TokenKind::kIf},
    {"nil", TokenKind::kNil},
    {"range", TokenKind::kRange},
    {"template", TokenKind::kTemplate},
    {"with", TokenKind::kWith},
}};

}  // namespace

Token Lexer::Next() {
  switch (state_) {
    case State::kText:
      return LexText();
    case State::kLeftDelim:
      return LexLeftDelim();
    case State::kInsideAction:
      return LexInsideAction();
    case State::kRightDelim:
      return LexRightDelim();
    case State::kDone:
      break;
  }
  // After an error or the end of the text, further calls return the same token again.
  return sticky_;
}

// The token covers the text from start_ to pos_, and the next one begins where it ends. Code that
// drops text between tokens has to move start_ itself.
Token Lexer::Emit(TokenKind kind) {
  Token t{kind, in_.substr(start_, pos_ - start_), start_};
  start_ = pos_;
  return t;
}

Token Lexer::Error(std::string message) {
  error_ = std::move(message);
  // The error is placed at the start of the current token, not at the point where scanning
  // stopped. The token is built from the member, as the argument has been moved from.
  sticky_ = Token{TokenKind::kError, error_, start_};
  state_ = State::kDone;
  return sticky_;
}

char32_t Lexer::SkipAlphaNumeric() {
  // Names are nearly always ASCII.
  while (pos_ < in_.size()) {
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c >= 0x80 || !IsAsciiAlphaNumeric(c)) break;
    ++pos_;
  }
  for (;;) {
    size_t w;
    char32_t r = RuneAt(pos_, &w);
    if (w == 0 || !IsAlphaNumeric(r)) return r;
    pos_ += w;
  }
}

char32_t Lexer::RuneAt(size_t at, size_t* width) const {
  if (at >= in_.size()) {
    *width = 0;
    return kEndOfText;
  }
  const unsigned char c = static_cast<unsigned char>(in_[at]);
  if (c < 0x80) {
    *width = 1;
    return c;
  }
  // Anything malformed is one byte of U+FFFD.
  base::DecodedRune d = base::DecodeRune(in_, at);
  *width = d.width;
  return d.rune;
}

// Tells whether a name may end here. "=" is not in the list, so "$x:=1" is fine while "$x=1" is a
// bad character and needs a space before the sign.
bool Lexer::AtTerminator() const {
  size_t w;
  char32_t r = RuneAt(pos_, &w);
  if (IsSpace(r)) return true;
  switch (r) {
    case kEndOfText:
    case '.':
    case ',':
    case '|':
    case ':':
    case ')':
    case '(':
      return true;
    default:
      return in_.substr(pos_).starts_with(kRightDelimText);
  }
}

bool Lexer::AtRightDelim(bool* trim) const {
  // `trim` is set on both paths, so callers may read it whatever the result.
  std::string_view rest = in_.substr(pos_);
  if (HasRightTrimMarker(rest) && rest.substr(2).starts_with(kRightDelimText)) {
    *trim = true;
    return true;
  }
  *trim = false;
  return rest.starts_with(kRightDelimText);
}

bool Lexer::Accept(std::string_view chars) {
  if (pos_ < in_.size() && chars.find(in_[pos_]) != std::string_view::npos) {
    ++pos_;
    return true;
  }
  return false;
}

void Lexer::AcceptRun(std::string_view chars) {
  while (Accept(chars)) {
  }
}

// Text up to the next left delimiter. The white space that a "{{- "
// trims stays out of the text token.
Token Lexer::LexText() {
  size_t x = in_.find(kLeftDelimText, pos_);
  if (x == std::string_view::npos) {
    pos_ = in_.size();
    // The state stays kText after this last piece. The next call then finds nothing left and
    // produces the EOF token.
    if (pos_ > start_) return Emit(TokenKind::kText);
    state_ = State::kDone;
    sticky_ = Emit(TokenKind::kEOF);
    return sticky_;
  }
  size_t end = x;
  if (HasLeftTrimMarker(in_.substr(x + kLeftDelimText.size()))) {
    end -= TrailingSpace(in_.substr(start_, x - start_));
  }
  state_ = State::kLeftDelim;
  if (end > start_) {
    // The token is built by hand because Emit would leave start_ at the end of the trimmed text.
    // For "a  {{- b" the text is "a", and both positions jump over the two spaces to the
    // delimiter.
    Token t{TokenKind::kText, in_.substr(start_, end - start_), start_};
    pos_ = start_ = x;
    return t;
  }
  pos_ = start_ = x;
  // With no text left to report, the delimiter is read at once and no empty text token appears.
  return LexLeftDelim();
}

// At a left delimiter: either a comment, skipped whole, or an action.
// Comments loop back here rather than recurse, so that any number of them
// in a row costs no stack.
Token Lexer::LexLeftDelim() {
  for (;;) {
    pos_ += kLeftDelimText.size();
    size_t after = HasLeftTrimMarker(in_.substr(pos_)) ? 2 : 0;
    if (!in_.substr(pos_ + after).starts_with("/*")) {
      Token t{TokenKind::kLeftDelim, kLeftDelimText, start_};
      pos_ += after;
      start_ = pos_;
      paren_depth_ = 0;
      state_ = State::kInsideAction;
      return t;
    }
    pos_ += after;
    start_ = pos_;
    size_t close = in_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) return Error("unclosed comment");
    pos_ = close + 2;
    bool trim;
    // Nothing may stand between the end of the comment and the delimiter except the trim marker "
    // -".
    if (!AtRightDelim(&trim)) {
      return Error("comment ends before closing delimiter");
    }
    if (trim) pos_ += 2;
    pos_ += kRightDelimText.size();
    if (trim) pos_ += LeadingSpace(in_.substr(pos_));
    start_ = pos_;
    // The text after the comment, as LexText would read it.
    size_t x = in_.find(kLeftDelimText, pos_);
    if (x == std::string_view::npos) {
      state_ = State::kText;
      return LexText();
    }
    size_t end = x;
    if (HasLeftTrimMarker(in_.substr(x + kLeftDelimText.size()))) {
      end -= TrailingSpace(in_.substr(start_, x - start_));
    }
    if (end > start_) {
      Token t{TokenKind::kText, in_.substr(start_, end - start_), start_};
      pos_ = start_ = x;
      state_ = State::kLeftDelim;
      return t;
    }
    // Another delimiter follows with no text between, so the loop handles it from its start.
    pos_ = start_ = x;
  }
}

// At "}}" or at the space of " -}}".
Token Lexer::LexRightDelim() {
  bool trim = HasRightTrimMarker(in_.substr(pos_));
  if (trim) {
    pos_ += 2;
    // The marker is left out of the token, whose text is just "}}".
    start_ = pos_;
  }
  pos_ += kRightDelimText.size();
  Token t = Emit(TokenKind::kRightDelim);
  if (trim) {
    pos_ += LeadingSpace(in_.substr(pos_));
    // Moving start_ as well drops the trimmed white space from the text that follows.
    start_ = pos_;
  }
  state_ = State::kText;
  return t;
}

Token Lexer::LexInsideAction() {
  if (paren_depth_ < 0) {
    return Error("unexpected right paren " + DescribeRune(')'));
  }
  size_t w;
  char32_t r = RuneAt(pos_, &w);
  // Only "}}" and " -}}" end an action.
  bool trim;
  if ((r == '}' || IsSpace(r)) && AtRightDelim(&trim)) {
    if (paren_depth_ == 0) return LexRightDelim();
    return Error("unclosed left paren");
  }
  if (w == 0) return Error("unclosed action");
  if (IsSpace(r)) return LexSpace();
  pos_ += w;
  switch (r) {
    case '=':
      return Emit(TokenKind::kAssign);
    case ':':
      if (RuneAt(pos_, &w) != '=') {
        pos_ += w;
        return Error("expected :=");
      }
      ++pos_;
      return Emit(TokenKind::kDeclare);
    case '|':
      return Emit(TokenKind::kPipe);
    case '"':
      return LexQuote('"', "unterminated quoted string");
    case '`':
      return LexRawQuote();
    case '\'':
      return LexQuote('\'', "unterminated character constant");
    case '$':
      return LexFieldOrVariable(TokenKind::kVariable);
    case '(':
      ++paren_depth_;
      return Emit(TokenKind::kLeftParen);
    case ')':
      --paren_depth_;  // below zero, the next call reports it
      return Emit(TokenKind::kRightParen);
    case '.':
      // ".field", or a number such as ".5".
      if (pos_ < in_.size() && (in_[pos_] < '0' || in_[pos_] > '9')) {
        return LexFieldOrVariable(TokenKind::kField);
      }
      pos_ -= w;
      return LexNumber();
    case '+':
    case '-':
      pos_ -= w;
      return LexNumber();
    default:
      break;
  }
  if (r >= '0' && r <= '9') {
    pos_ -= w;
    return LexNumber();
  }
  if (IsAlphaNumeric(r)) {
    pos_ -= w;
    return LexIdentifier();
  }
  if (r < 0x7F && r >= 0x20) return Emit(TokenKind::kChar);
  return Error("unrecognized character in action: " + DescribeRune(r));
}

// A run of white space. A space that begins " -}}" belongs to the
// delimiter, not to the run.
Token Lexer::LexSpace() {
  size_t n = 0;
  while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_, ++n;
  std::string_view last = in_.substr(pos_ - 1);
  if (HasRightTrimMarker(last) && last.substr(2).starts_with(kRightDelimText)) {
    // The last space is handed back. "  -}}" with two spaces gives one space token, and the next
    // call finds the whole " -}}".
    --pos_;
    if (n == 1) return LexRightDelim();
  }
  return Emit(TokenKind::kSpace);
}

Token Lexer::LexQuote(char quote, const char* unterminated) {
  for (;;) {
    if (pos_ >= in_.size()) return Error(unterminated);
    char c = in_[pos_++];
    if (c == '\\') {
      // A backslash hides the next byte, so \" does not end the string, but it cannot carry a
      // newline. Escapes are skipped over here, not decoded.
      if (pos_ >= in_.size() || in_[pos_] == '\n') return Error(unterminated);
      ++pos_;
      continue;
    }
    if (c == '\n') return Error(unterminated);
    if (c == quote) break;
  }
  return Emit(quote == '"' ? TokenKind::kString : TokenKind::kCharConstant);
}

Token Lexer::LexRawQuote() {
  // Backslashes and newlines have no special meaning in a raw string; the next backquote ends it.
  size_t close = in_.find('`', pos_);
  if (close == std::string_view::npos) {
    return Error("unterminated raw quoted string");
  }
  pos_ = close + 1;
  return Emit(TokenKind::kRawString);
}

// After "." or "$": the name that follows, or "." or "$" alone.
Token Lexer::LexFieldOrVariable(TokenKind kind) {
  // A dot ends a name as well, so ".a.b" comes out as the two fields ".a" and ".b".
  if (AtTerminator()) {
    return Emit(kind == TokenKind::kVariable ? TokenKind::kVariable
                                             : TokenKind::kDot);
  }
  char32_t r = SkipAlphaNumeric();
  if (!AtTerminator()) return Error("bad character " + DescribeRune(r));
  return Emit(kind);
}

Token Lexer::LexIdentifier() {
  char32_t r = SkipAlphaNumeric();
  if (!AtTerminator()) return Error("bad character " + DescribeRune(r));
  std::string_view word = in_.substr(start_, pos_ - start_);
  for (const Keyword& k : kKeywords) {
    if (k.word == word) return Emit(k.kind);
  }
  if (word == "true" || word == "false") return Emit(TokenKind::kBool);
  return Emit(TokenKind::kIdentifier);
}

Token Lexer::LexNumber() {
  if (!ScanNumber()) {
    return Error("bad number syntax: " +
                 base::Quote(in_.substr(start_, pos_ - start_)));
  }
  if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) {
    // A complex number such as 1+2i: no spaces, ends in 'i'.
    if (!ScanNumber() || in_[pos_ - 1] != 'i') {
      return Error("bad number syntax: " +
                   base::Quote(in_.substr(start_, pos_ - start_)));
    }
    return Emit(TokenKind::kComplex);
  }
  return Emit(TokenKind::kNumber);
}

// Accepts what may be a number; whether it is one is for the parser to
// decide. False when a letter or digit follows, which is then consumed.
bool Lexer::ScanNumber() {
  Accept("+-");
  std::string_view digits = "0123456789_";
  if (Accept("0")) {
    if (Accept("xX")) {
      digits = "0123456789abcdefABCDEF_";
    } else if (Accept("oO")) {
      digits = "01234567_";
    } else if (Accept("bB")) {
      digits = "01_";
    }
  }
  AcceptRun(digits);
  if (Accept(".")) AcceptRun(digits);
  // The size of the digit set tells which base is in use: 11 characters for decimal, 23 for hex.
  // Changing either set breaks these tests. In hex, "e" is a digit and the exponent is marked by
  // "p", as in 0x1p-2.
  if (digits.size() == 11 && Accept("eE")) {
    Accept("+-");
    AcceptRun("0123456789_");
  }
  if (digits.size() == 23 && Accept("pP")) {
    Accept("+-");
    AcceptRun("0123456789_");
  }
  Accept("i");
  size_t w;
  char32_t r = RuneAt(pos_, &w);
  if (w != 0 && IsAlphaNumeric(r)) {
    // The offending character is consumed so that the message shows it: bad number syntax: "3k".
    pos_ += w;
    return false;
  }
  return true;
}

}  // namespace gotemplate
