#include "selfupdate/executable_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/tool_runner.h"

namespace selfupdate {
namespace {

using testing_tool::Exists;
using testing_tool::ReadFile;
using testing_tool::WriteFile;

// Serves some bytes, then fails.
class BrokenStream : public base::InputStream {
 public:
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    if (served_) return base::Status::Error("unexpected EOF");
    served_ = true;
    buf[0] = 'x';
    return n > 0 ? 1 : 0;
  }

 private:
  bool served_ = false;
};

mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t Umask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_.path() + "/tplforge";
    new_ = dir_.path() + "/.tplforge.new";
    old_ = dir_.path() + "/.tplforge.old";
    WriteFile(target_, "old executable", 0700);
  }
  base::Status Swap(const std::string& bytes) {
    base::StringInputStream in(bytes);
    return SwapExecutable(in, target_);
  }

  testing_tool::ScratchDir dir_;
  std::string target_, new_, old_;
};

TEST_F(SwapTest, ReplacesAndCleansUp) {
  WriteFile(old_, "left by an earlier update");
  ASSERT_TRUE(Swap("new executable").ok());
  EXPECT_EQ(ReadFile(target_), "new executable");
  EXPECT_EQ(Mode(target_), 0755 & ~Umask());
  EXPECT_FALSE(Exists(new_));
  EXPECT_FALSE(Exists(old_));
}

TEST_F(SwapTest, StaleNewFileIsEmptiedAndKeepsItsMode) {
  WriteFile(new_, "a much longer stale leftover of an update", 0700);
  ASSERT_TRUE(Swap("new").ok());
  EXPECT_EQ(ReadFile(target_), "new");
  EXPECT_EQ(Mode(target_), 0700u);
}

TEST_F(SwapTest, FailuresLeaveTheOldExecutable) {
  {
    BrokenStream broken;
    base::Status s = SwapExecutable(broken, target_);
    EXPECT_EQ(s.message(), "unexpected EOF");
    EXPECT_FALSE(Exists(new_));
  }
  {
    base::StringInputStream in("bytes");
    base::Status s = SwapExecutable(
        in, target_, [] { return base::Status::Error("digest differs"); });
    EXPECT_EQ(s.message(), "digest differs");
    EXPECT_FALSE(Exists(new_));
  }
  // A non-empty directory in the way of the old file survives the removal
  // and makes the rename of the target fail; only the new file was written.
  ASSERT_EQ(mkdir(old_.c_str(), 0755), 0);
  WriteFile(old_ + "/keep", "");
  base::Status s = Swap("new");
  EXPECT_EQ(s.message(), "rename " + target_ + " " + old_ + ": file exists");
  EXPECT_EQ(ReadFile(new_), "new");
  EXPECT_TRUE(Exists(old_ + "/keep"));
  EXPECT_EQ(ReadFile(target_), "old executable");

  // A directory where the new file goes cannot be opened for writing.
  ASSERT_EQ(unlink(new_.c_str()), 0);
  ASSERT_EQ(mkdir(new_.c_str(), 0755), 0);
  s = Swap("new");
  EXPECT_EQ(s.message(), "open " + new_ + ": is a directory");
  EXPECT_EQ(ReadFile(target_), "old executable");
}

TEST_F(SwapTest, MissingTargetFailsAtTheFirstRename) {
  ASSERT_EQ(unlink(target_.c_str()), 0);
  base::Status s = Swap("new");
  EXPECT_EQ(s.message(),
            "rename " + target_ + " " + old_ + ": no such file or directory");
  EXPECT_EQ(ReadFile(new_), "new");
}

}  // namespace
}  // namespace selfupdate
