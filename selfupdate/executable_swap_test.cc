#include "selfupdate/executable_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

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
  {
    // An endless stream (a decompression bomb) stops at the ceiling.
    struct Zeros : base::InputStream {
      base::StatusOr<size_t> Read(char* buf, size_t n) override {
        std::fill(buf, buf + n, '\0');
        return n;
      }
    } zeros;
    base::Status s = SwapExecutable(zeros, target_, nullptr, 3 << 20);
    EXPECT_EQ(s.message(), "new executable is larger than 3145728 bytes");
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

  // A write that fails leaves the new file with what was written and the
  // target untouched.
  ASSERT_EQ(unlink(new_.c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", new_.c_str()), 0);
  s = Swap("new");
  EXPECT_EQ(s.message(), "write " + new_ + ": no space left on device");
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

// The unprivileged user as which RenameRefusedAfterTheTargetMoved swaps.
constexpr uid_t kNobody = 65534;

// Runs SwapExecutable(bytes, cmdPath) in a child process that runs as
// kNobody, so that a sticky directory can refuse the renames of files that
// user does not own. Returns the swap's message ("" for success), or
// nullopt when the process cannot change its user (not run as root).
std::optional<std::string> SwapAsNobody(const std::string& cmdPath,
                                        const std::string& bytes) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    base::StringInputStream in(bytes);
    std::string msg = SwapExecutable(in, cmdPath).message();
    ssize_t ignored = write(fds[1], msg.data(), msg.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return msg;
}

// Makes `path` a directory with exactly `mode` (the umask aside).
void MakeDir(const std::string& path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(SwapRollbackTest, DirectoryThatMayNotBeWritten) {
  // Run by that user, the scratch directory would be its own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the swap as user " << kNobody;
  testing_tool::ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string target = scratch.path() + "/tool";
  WriteFile(target, "old executable", 0755);
  std::optional<std::string> msg = SwapAsNobody(target, "new executable");
  if (!msg) GTEST_SKIP() << "cannot run as user " << kNobody;
  EXPECT_EQ(*msg, "open " + scratch.path() + "/.tool.new: permission denied");
  EXPECT_EQ(ReadFile(target), "old executable");
  EXPECT_FALSE(Exists(scratch.path() + "/.tool.new"));
}

// The last rename (the new file to the target) fails once the target has
// already been moved aside. A sticky directory refuses to rename the stale
// new file, which root owns; whether the old file can be moved back
// depends on who owns the old executable.
TEST(SwapRollbackTest, RenameRefusedAfterTheTargetMoved) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give files to other users and run the swap as user "
                 << kNobody;
  }
  testing_tool::ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string a = scratch.path() + "/a";  // sticky, holds the hidden files
  const std::string b = scratch.path() + "/b";  // plain, holds the second target
  MakeDir(a, 01777);
  MakeDir(b, 0777);
  MakeDir(b + "/sub", 0777);
  ASSERT_EQ(symlink((b + "/sub").c_str(), (a + "/lnk").c_str()), 0);

  const struct {
    std::string target;    // as passed to the swap
    std::string resolved;  // the file the operating system renames
    uid_t owner;           // of the old executable
    bool rollback_ok;
  } cases[] = {
      // The old executable belongs to the swapping user: it goes back.
      {a + "/tool", a + "/tool", kNobody, true},
      // Through "lnk/.." the target lies in the plain directory, and its
      // owner is somebody else: the sticky directory keeps it under the
      // old file's name.
      {a + "/lnk/../tool", b + "/tool", 1, false},
  };
  const std::string new_path = a + "/.tool.new", old_path = a + "/.tool.old";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    WriteFile(c.resolved, "old executable", 0755);
    ASSERT_EQ(chown(c.resolved.c_str(), c.owner, c.owner), 0);
    WriteFile(new_path, "stale");
    ASSERT_EQ(chmod(new_path.c_str(), 0666), 0);

    std::optional<std::string> msg = SwapAsNobody(c.target, "new executable");
    if (!msg) GTEST_SKIP() << "cannot run as user " << kNobody;
    EXPECT_EQ(*msg, "rename " + new_path + " " + c.target +
                        ": operation not permitted");
    EXPECT_EQ(ReadFile(new_path), "new executable");
    if (c.rollback_ok) {
      EXPECT_EQ(ReadFile(c.resolved), "old executable");
      EXPECT_FALSE(Exists(old_path));
    } else {
      EXPECT_FALSE(Exists(c.resolved));
      EXPECT_EQ(ReadFile(old_path), "old executable");
      ASSERT_EQ(unlink(old_path.c_str()), 0);
    }
    ASSERT_EQ(unlink(new_path.c_str()), 0);
  }
}

}  // namespace
}  // namespace selfupdate
