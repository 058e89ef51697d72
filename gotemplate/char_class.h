// Unicode character classes that the template lexer needs: Go's
// unicode.IsLetter and unicode.IsDigit.
#ifndef TPLFORGE_GOTEMPLATE_CHAR_CLASS_H_
#define TPLFORGE_GOTEMPLATE_CHAR_CLASS_H_

namespace gotemplate {

// True for code points of the Unicode categories Lu, Ll, Lt, Lm and Lo.
bool IsLetter(char32_t c);

// True for code points of the Unicode category Nd.
bool IsDigit(char32_t c);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_CHAR_CLASS_H_
