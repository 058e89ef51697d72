// The lexer of the template language: splits a template text into the
// tokens of token.h, with the default delimiters "{{" and "}}".
//
// Comments ("{{/* ... */}}") and the white space that trim markers remove
// produce no tokens. After an error token, or after kEOF, every further
// call returns the same token again.
#ifndef TPLFORGE_GOTEMPLATE_LEXER_H_
#define TPLFORGE_GOTEMPLATE_LEXER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gotemplate/token.h"

namespace gotemplate {

class Lexer {
 public:
  // `text` must outlive the lexer and every token it returns.
  explicit Lexer(std::string_view text) : in_(text) {}

  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // The next token. An error token's text lives as long as the lexer.
  Token Next();

 private:
  enum class State { kText, kLeftDelim, kInsideAction, kRightDelim, kDone };

  Token LexText();
  Token LexLeftDelim();
  Token LexRightDelim();
  Token LexInsideAction();
  Token LexSpace();
  Token LexQuote(char quote, const char* unterminated);
  Token LexRawQuote();
  Token LexFieldOrVariable(TokenKind kind);
  Token LexIdentifier();
  Token LexNumber();
  bool ScanNumber();

  Token Emit(TokenKind kind);
  Token Error(std::string message);
  // The code point at `at` (U+FFFD for a bad byte) and its length; 0 for
  // the end of the text.
  char32_t RuneAt(size_t at, size_t* width) const;
  // Moves past letters, digits and "_"; returns the rune that stopped it
  // (its width is 0 at the end of the input).
  char32_t SkipAlphaNumeric();
  bool AtTerminator() const;
  // Whether " -}}" or "}}" starts at pos_; sets *trim for the former.
  bool AtRightDelim(bool* trim) const;
  bool Accept(std::string_view chars);
  void AcceptRun(std::string_view chars);

  std::string_view in_;
  size_t pos_ = 0;    // next byte to read
  size_t start_ = 0;  // first byte of the token being read
  State state_ = State::kText;
  int paren_depth_ = 0;
  Token sticky_;      // the error or EOF token repeated once reached
  std::string error_;
};

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_LEXER_H_
