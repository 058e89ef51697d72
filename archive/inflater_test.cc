/*
 * Drives the raw deflate decoder without a gzip wrapper and checks what its callers rely on: where
 * it stops in the input, how it words damage, and how it answers a cut stream. The input view is
 * also a result, since each call moves it past the bytes consumed.
 */
#include "archive/inflater.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/test_fixtures.h"

namespace archive {
namespace {

TEST(InflaterTest, StopsAtTheEndOfTheStreamAndKeepsWhatFollows) {
  std::string data(70000, 'q');
  std::string in = testing::RawDeflate(data) + "TRAILER";
  std::string_view rest = in;
  Inflater inf;
  std::string out;
  char buf[1000];
  for (;;) {
    auto r = inf.Inflate(&rest, buf, sizeof buf);
    ASSERT_TRUE(r.ok());
    out.append(buf, r->produced);
    if (r->done) break;
    // The input is complete, so a call that yields nothing before the end would loop forever.
    ASSERT_GT(r->produced, 0u);
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(rest, "TRAILER");
  auto again = inf.Inflate(&rest, buf, sizeof buf);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->done);
  EXPECT_EQ(again->produced, 0u);
}

TEST(InflaterTest, DamageNamesTheOffset) {
  struct Case {
    std::string input, error;
  } cases[] = {
      // Block type 3 does not exist.
      {"\xff", "flate: corrupt input before offset 1"},
      // A stored block whose length and its complement disagree.
      {std::string("\x01\x05\x00\x00\x00", 5),
       "flate: corrupt input before offset 5"},
  };
  for (const Case& c : cases) {
    // A failed decoder needs a Reset, so each case gets a fresh one.
    Inflater inf;
    std::string_view in = c.input;
    char buf[64];
    auto r = inf.Inflate(&in, buf, sizeof buf);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.status().message(), c.error);
  }
}

TEST(InflaterTest, NeedsMoreInputWhenCut) {
  std::string in = testing::RawDeflate(std::string(1000, 'x'));
  std::string_view part = std::string_view(in).substr(0, in.size() / 2);
  Inflater inf;
  // There is room for all 1000 bytes, so only missing input can stop the decoder.
  char buf[4096];
  auto r = inf.Inflate(&part, buf, sizeof buf);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->done);
  EXPECT_TRUE(part.empty());
  r = inf.Inflate(&part, buf, sizeof buf);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->produced, 0u);
  EXPECT_FALSE(r->done);
}

}  // namespace
}  // namespace archive
