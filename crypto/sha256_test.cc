/*
 * Compares the digests of the empty string, "abc" and a million letters with their known values.
 */
#include "crypto/sha256.h"

#include <gtest/gtest.h>

namespace crypto {
namespace {

TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The empty input gets no Update call at all, while the million letters take 245, the last with
  // only 332 bytes.
  for (const auto& c : cases) {
    auto h = Sha256::New();
    ASSERT_TRUE(h.ok()) << h.status().message();
    // Fed in uneven pieces: the digest must not depend on them.
    for (size_t i = 0; i < c.in.size(); i += 4097) {
      (*h)->Update(std::string_view(c.in).substr(i, 4097));
    }
    EXPECT_EQ((*h)->HexDigest(), c.hex);
  }
}

}  // namespace
}  // namespace crypto
