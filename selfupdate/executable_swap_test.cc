#include "selfupdate/executable_swap.h"
#include "selfupdate/executable_swap_testing.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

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

// Leftovers of any kind under either hidden name are removed, never opened
// or followed; the new file is made afresh with the mode 0755 less the
// umask, so that it runs.
TEST_F(SwapTest, LeftoversAreRemovedNotFollowed) {
  const std::string other = dir_.path() + "/other";
  const std::string missing = dir_.path() + "/missing";
  const struct {
    const char* kind;
    void (*make)(const std::string& at, const std::string& other,
                 const std::string& missing);
  } kinds[] = {
      {"file of mode 0600",
       [](const std::string& at, const std::string&, const std::string&) {
         WriteFile(at, "a much longer stale leftover of an update", 0600);
       }},
      {"symbolic link",
       [](const std::string& at, const std::string& other, const std::string&) {
         ASSERT_EQ(symlink(other.c_str(), at.c_str()), 0);
       }},
      {"dangling symbolic link",
       [](const std::string& at, const std::string&, const std::string& missing) {
         ASSERT_EQ(symlink(missing.c_str(), at.c_str()), 0);
       }},
      {"hard link",
       [](const std::string& at, const std::string& other, const std::string&) {
         ASSERT_EQ(link(other.c_str(), at.c_str()), 0);
       }},
      {"FIFO",
       [](const std::string& at, const std::string&, const std::string&) {
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       }},
  };
  const std::string script = "#!/bin/sh\necho new executable\n";
  for (const auto& k : kinds) {
    for (const std::string* at : {&new_, &old_}) {
      SCOPED_TRACE(std::string(k.kind) + " at " + *at);
      WriteFile(target_, "old executable", 0700);
      WriteFile(other, "somebody else's file", 0644);
      k.make(*at, other, missing);
      ASSERT_TRUE(Swap(script).ok());
      EXPECT_EQ(ReadFile(target_), script);
      struct stat st;
      ASSERT_EQ(lstat(target_.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0755 & ~Umask());
      EXPECT_EQ(ReadFile(other), "somebody else's file");
      EXPECT_FALSE(Exists(missing));
      EXPECT_FALSE(Exists(new_));
      EXPECT_FALSE(Exists(old_));
      EXPECT_EQ(testing_tool::RunProgram(target_, {}).out, "new executable\n");
    }
  }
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

  // A directory where the new file goes is left alone and fails the
  // update, empty or not.
  ASSERT_EQ(unlink(new_.c_str()), 0);
  ASSERT_EQ(unlink((old_ + "/keep").c_str()), 0);
  ASSERT_EQ(rmdir(old_.c_str()), 0);
  ASSERT_EQ(mkdir(new_.c_str(), 0755), 0);
  s = Swap("new");
  EXPECT_EQ(s.message(), "open " + new_ + ": is a directory");
  EXPECT_EQ(ReadFile(target_), "old executable");
  WriteFile(new_ + "/keep", "");
  s = Swap("new");
  EXPECT_EQ(s.message(), "open " + new_ + ": is a directory");
  EXPECT_EQ(ReadFile(target_), "old executable");
  EXPECT_TRUE(Exists(new_ + "/keep"));
  EXPECT_FALSE(Exists(old_));
}

TEST_F(SwapTest, MissingTargetFailsAtTheFirstRename) {
  ASSERT_EQ(unlink(target_.c_str()), 0);
  base::Status s = Swap("new");
  EXPECT_EQ(s.message(),
            "rename " + target_ + " " + old_ + ": no such file or directory");
  EXPECT_EQ(ReadFile(new_), "new");
}

// Sets the swap's test seam for the life of the object.
class ScopedHook {
 public:
  explicit ScopedHook(std::function<SwapFault(SwapStep)> hook) {
    SetSwapHookForTesting(std::move(hook));
  }
  ~ScopedHook() { SetSwapHookForTesting(nullptr); }
};

// What the target holds: "old", "new", "missing", or "partial" for anything
// else.
std::string TargetState(const std::string& target) {
  if (!Exists(target)) return "missing";
  std::string got = ReadFile(target);
  if (got == "old executable") return "old";
  if (got == "new executable") return "new";
  return "partial";
}

// Stopped before any step, as a killed process would be, the swap leaves
// the old or the new executable whole at the target, and the next swap
// cleans up after it. Between all the steps of a whole swap the target is
// never missing or partial.
TEST_F(SwapTest, StopBeforeAnyStepLeavesAWholeExecutable) {
  const SwapStep steps[] = {SwapStep::kCreateNew, SwapStep::kWriteNew,
                            SwapStep::kSyncNew, SwapStep::kLinkOld,
                            SwapStep::kRenameNew, SwapStep::kRemoveOld};
  for (SwapStep stop_at : steps) {
    SCOPED_TRACE(static_cast<int>(stop_at));
    WriteFile(target_, "old executable", 0700);
    std::set<std::string> seen;
    std::vector<SwapStep> called;
    {
      ScopedHook hook([&](SwapStep step) {
        called.push_back(step);
        seen.insert(TargetState(target_));
        return SwapFault{0, step == stop_at};
      });
      base::Status s = Swap("new executable");
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.message().rfind("stopped before ", 0), 0u) << s.message();
    }
    EXPECT_EQ(called.back(), stop_at);
    std::string after = TargetState(target_);
    EXPECT_TRUE(after == "old" || after == "new") << after;
    seen.insert(after);
    EXPECT_EQ(seen.count("missing") + seen.count("partial"), 0u);

    ASSERT_TRUE(Swap("new executable").ok());
    EXPECT_EQ(TargetState(target_), "new");
    EXPECT_FALSE(Exists(new_));
    EXPECT_FALSE(Exists(old_));
  }
}

// A step that fails is reported with the system's reason and leaves the
// old executable in place.
TEST_F(SwapTest, FailedStepsKeepTheOldExecutable) {
  const struct {
    SwapStep step;
    int errnum;
    std::string message;
    bool new_file_whole;  // the new file stays, complete
  } cases[] = {
      {SwapStep::kCreateNew, EACCES, "open " + new_ + ": permission denied", false},
      {SwapStep::kWriteNew, ENOSPC, "write " + new_ + ": no space left on device", false},
      {SwapStep::kSyncNew, EIO, "write " + new_ + ": input/output error", false},
      {SwapStep::kLinkOld, EACCES, "rename " + target_ + " " + old_ + ": permission denied", true},
      {SwapStep::kRenameNew, EROFS, "rename " + new_ + " " + target_ + ": read-only file system", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(target_, "old executable", 0700);
    ScopedHook hook([&](SwapStep step) {
      return SwapFault{step == c.step ? c.errnum : 0, false};
    });
    EXPECT_EQ(Swap("new executable").message(), c.message);
    EXPECT_EQ(ReadFile(target_), "old executable");
    EXPECT_FALSE(Exists(old_));
    if (c.new_file_whole) {
      EXPECT_EQ(ReadFile(new_), "new executable");
    }
  }
}

// Where the file system makes no hard links, the target is renamed aside
// and the new file into its place, and put back when that fails.
TEST_F(SwapTest, TwoRenamesWithoutHardLinks) {
  const struct {
    std::set<SwapStep> fail;
    std::string message;
    std::string target, new_file, old_file;  // "" for absent
  } cases[] = {
      {{}, "", "new executable", "", ""},
      {{SwapStep::kRenameTarget},
       "rename " + target_ + " " + old_ + ": read-only file system",
       "old executable", "new executable", ""},
      {{SwapStep::kRenameNew},
       "rename " + new_ + " " + target_ + ": read-only file system",
       "old executable", "new executable", ""},
      // The rollback's own failure is not shown.
      {{SwapStep::kRenameNew, SwapStep::kRollback},
       "rename " + new_ + " " + target_ + ": read-only file system",
       "", "new executable", "old executable"},
  };
  auto content = [](const std::string& path) {
    return Exists(path) ? ReadFile(path) : std::string();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const std::string* p : {&target_, &new_, &old_}) unlink(p->c_str());
    WriteFile(target_, "old executable", 0700);
    ScopedHook hook([&](SwapStep step) {
      if (step == SwapStep::kLinkOld) return SwapFault{EPERM, false};
      return SwapFault{c.fail.count(step) ? EROFS : 0, false};
    });
    EXPECT_EQ(Swap("new executable").message(), c.message);
    EXPECT_EQ(content(target_), c.target);
    EXPECT_EQ(content(new_), c.new_file);
    EXPECT_EQ(content(old_), c.old_file);
  }
}

// Swaps of the same target at once run one after the other: the target
// never goes missing or partial, and each swap that reports success has
// put a whole executable there.
TEST_F(SwapTest, ConcurrentSwapsAreSerialised) {
  const std::string big_old(3 << 20, 'o');
  WriteFile(target_, big_old, 0755);
  std::vector<std::string> contents;
  for (char c : {'a', 'b', 'c'}) contents.push_back(std::string(3 << 20, c));
  // Every executable here has the same size.
  testing_tool::SizeWatcher watcher(target_, static_cast<long long>(big_old.size()));
  std::vector<std::thread> swappers;
  std::atomic<int> failures{0};
  for (int round = 0; round < 5; ++round) {
    for (const std::string& bytes : contents) {
      swappers.emplace_back([&, bytes] {
        base::StringInputStream in(bytes);
        base::Status s = SwapExecutable(in, target_);
        if (!s.ok()) {
          ++failures;
          return;
        }
        struct stat st;
        if (stat(target_.c_str(), &st) != 0 || !(st.st_mode & S_IXUSR)) ++failures;
      });
    }
    for (std::thread& t : swappers) t.join();
    swappers.clear();
  }
  const int bad = watcher.Stop();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bad, 0);
  std::string final_bytes = ReadFile(target_);
  EXPECT_TRUE(std::find(contents.begin(), contents.end(), final_bytes) != contents.end());
  EXPECT_FALSE(Exists(new_));
  EXPECT_FALSE(Exists(old_));
}

// The unprivileged user as which the tests below swap.
constexpr uid_t kNobody = 65534;

// Runs SwapExecutable(bytes, cmdPath) in a child process that runs as
// kNobody, so that the directories' permissions apply to it. Returns the swap's message ("" for success), or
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

// Checked before anything else: these tests need to become kNobody.
#define SKIP_UNLESS_ROOT()                                              \
  do {                                                                  \
    if (geteuid() != 0) {                                               \
      GTEST_SKIP() << "needs root, to swap as user " << kNobody;        \
    }                                                                   \
  } while (0)

TEST(SwapAsOtherUserTest, DirectoryThatMayNotBeWritten) {
  SKIP_UNLESS_ROOT();
  testing_tool::ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string target = scratch.path() + "/tool";
  WriteFile(target, "old executable", 0755);
  std::optional<std::string> msg = SwapAsNobody(target, "new executable");
  ASSERT_TRUE(msg) << "cannot run as user " << kNobody;
  EXPECT_EQ(*msg, "open " + scratch.path() + "/.tool.new: permission denied");
  EXPECT_EQ(ReadFile(target), "old executable");
  EXPECT_FALSE(Exists(scratch.path() + "/.tool.new"));
}

// In a sticky directory a leftover new file of another user can be neither
// removed nor used: the update fails before the target is touched, and the
// leftover stays as it was.
TEST(SwapAsOtherUserTest, LeftoverOfAnotherUserInAStickyDirectory) {
  SKIP_UNLESS_ROOT();
  testing_tool::ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string a = scratch.path() + "/a";
  MakeDir(a, 01777);
  const std::string target = a + "/tool", new_path = a + "/.tool.new";
  WriteFile(target, "old executable", 0755);
  ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
  WriteFile(new_path, "stale", 0666);

  std::optional<std::string> msg = SwapAsNobody(target, "new executable");
  ASSERT_TRUE(msg) << "cannot run as user " << kNobody;
  EXPECT_EQ(*msg, "open " + new_path + ": file exists");
  EXPECT_EQ(ReadFile(target), "old executable");
  EXPECT_EQ(ReadFile(new_path), "stale");
  EXPECT_FALSE(Exists(a + "/.tool.old"));
}

}  // namespace
}  // namespace selfupdate
