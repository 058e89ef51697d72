#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace base {
namespace {

TEST(TrimSpaceTest, UnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\rx y\r\n", "x y"},
      {"\xC2\x85\xC2\xA0x\xC2\xA0", "x"},
      {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},
      {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // U+200B is no white space
      {"x\xC2", "x\xC2"},                  // a cut sequence is no space
      {"\x85x", "\x85x"},                  // a lone continuation byte
      {"\xC0\xA0x", "\xC0\xA0x"},          // an overlong space
      {" \xE3\x80", "\xE3\x80"},
      {"\n\n", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimSpace(in), want) << in;
}

}  // namespace
}  // namespace base
