// The tokens of the template language, as the lexer hands them to the
// parser.
#ifndef TPLFORGE_GOTEMPLATE_TOKEN_H_
#define TPLFORGE_GOTEMPLATE_TOKEN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gotemplate {

enum class TokenKind : uint8_t {
  kError,         // text is the lexer's error description
  kEOF,
  kText,          // plain text outside actions
  kLeftDelim,     // "{{" (a trim marker after it is not part of the token)
  kRightDelim,    // "}}"
  kSpace,         // a run of spaces, tabs, carriage returns and newlines
  kAssign,        // "="
  kDeclare,       // ":="
  kPipe,          // "|"
  kLeftParen,
  kRightParen,
  kChar,          // any other printable ASCII character, e.g. ","
  kBool,          // "true" or "false"
  kCharConstant,  // 'a', with the quotes
  kComplex,       // 1+2i
  kNumber,        // any other number, as written
  kString,        // "abc", with the quotes
  kRawString,     // `abc`, with the quotes
  kField,         // ".Name"
  kVariable,      // "$" or "$name"
  kIdentifier,    // a function name
  // Keywords. Keep them last: IsKeyword relies on the order.
  kBlock,
  kBreak,
  kContinue,
  kDot,
  kDefine,
  kElse,
  kEnd,
  kIf,
  kNil,
  kRange,
  kTemplate,
  kWith,
};

inline bool IsKeyword(TokenKind k) { return k >= TokenKind::kBlock; }

// Tokens are copied a lot, so they are kept to 24 bytes.
struct Token {
  Token() = default;
  // REQUIRES: p < 2^32 (template texts are shorter than 2 GiB)
  Token(TokenKind k, std::string_view t, size_t p)
      : text(t), pos(static_cast<uint32_t>(p)), kind(k) {}

  // A view of the template text (for kError, of the lexer's message).
  std::string_view text;
  // Byte offset of the token's first byte in the template text.
  uint32_t pos = 0;
  TokenKind kind = TokenKind::kEOF;
};

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_TOKEN_H_
