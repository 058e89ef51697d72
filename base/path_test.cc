/*
 * Checks the path functions against tables and single examples, with no file system access, so the
 * paths need not exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// The cases with several ".." elements check that one kept at the start is not removed by a later
// one: "a/b/../../.." uses up both names and leaves "..".
TEST(PathTest, Clean) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/srv/tpl/", "/srv/tpl"},
      {"a/../b", "b"},
      {"..", ".."},
      {"../..", "../.."},
      {"../a/..", ".."},
      {"a/b/../../..", ".."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a//b/./c/", "a/b/c"},
      {"./a", "a"},
      {"~/tpl", "~/tpl"},
      {"a/b/c/../../d", "a/d"},
      {"/a/b/../../..", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.out) << "input: " << c.in;
  }
}

// A ".." in the second part can remove elements of the first, since cleaning follows joining. A
// backslash is an ordinary character and does not split a name.
TEST(PathTest, JoinAndSplit) {
  EXPECT_EQ(JoinPath("/srv/tpl/", ".github"), "/srv/tpl/.github");
  EXPECT_EQ(JoinPath("..", ".github"), "../.github");
  EXPECT_EQ(JoinPath("/", ".github"), "/.github");
  EXPECT_EQ(JoinPath(".", ".github"), ".github");
  EXPECT_EQ(JoinPath("/home/u/proj/../", "../x"), "/home/x");

  EXPECT_EQ(NamePart("dir/sub/tplforge"), "tplforge");
  EXPECT_EQ(NamePart("tplforge"), "tplforge");
  EXPECT_EQ(NamePart("dir/tplforge/"), "");
  EXPECT_EQ(NamePart("bin\\tplforge"), "bin\\tplforge");

  EXPECT_EQ(DirPart("/usr/local/bin/tplforge"), "/usr/local/bin");
  EXPECT_EQ(DirPart("tplforge"), ".");
  EXPECT_EQ(DirPart("/tplforge"), "/");
  EXPECT_EQ(DirPart("a//b/../tplforge"), "a");
}

}  // namespace
}  // namespace base
