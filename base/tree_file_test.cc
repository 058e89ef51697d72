/*
 * Checks the replacing of a file on a real file system. Each test starts from a fresh scratch
 * tree, puts links, special files or plain files in place, runs a replace and compares its
 * message, the text on disk and the names in the directory with what must hold. The names count as
 * much as the text, since a hidden file left behind shows only there. Runs that have to die, mount
 * something or lower a limit go into a forked child, which reports over a pipe and leaves the test
 * process unchanged.
 */
#include "base/tree_file.h"
#include "base/tree_file_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace base {
namespace {

// A scratch directory (its physical path) holding a working tree "repo"
// with a ".github" directory, and a directory "outside" beside the tree.
class TreeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tree_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Error messages name resolved paths, so the expected ones must be built from a path free of
    // links, even where /tmp is itself a link.
    dir_ = std::filesystem::canonical(tmpl).string();
    root_ = dir_ + "/repo";
    gh_ = root_ + "/.github";
    out_ = dir_ + "/outside";
    std::filesystem::create_directories(gh_);
    std::filesystem::create_directories(out_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void Write(const std::string& path, const std::string& text,
                    mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    // The stream creates a file with 0666 less the umask, so the exact mode is set here. The
    // stream is already closed by now, which lets a mode such as 0444 go with a text.
    chmod(path.c_str(), mode);
  }
  // A file that cannot be opened reads as an empty string, so tests should compare with a text
  // that is not empty.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every name in `dir`, hidden ones included.
  static std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  static void Link(const std::string& target, const std::string& at) {
    // ASSERT_EQ returns from this helper only; the calling test records the failure and goes on.
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  }
  std::string Replace(const std::string& path, const std::string& data,
                      const ReplaceHook& hook = nullptr) {
    Status s = ReplaceFileInTreeWithHook(root_, path, data, hook);
    return s.ok() ? "ok" : s.message();
  }

  // Runs `f` in a child process and returns what it returns; a child that
  // ends otherwise gives "(ended)".
  static std::string InChild(const std::function<std::string()>& f) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string r = f();
      if (write(fds[1], r.data(), r.size()) < 0) _exit(1);
      // _exit skips the exit handlers and the flushing of buffers copied from the parent, and
      // keeps the child from running the rest of the test.
      _exit(0);
    }
    // While the parent holds a write end of its own, read never sees the end of the data.
    close(fds[1]);
    std::string r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.append(buf, n);
    close(fds[0]);
    int status = 0;
    // The child is waited for only after the pipe is drained: a child with more to say than the
    // pipe holds would otherwise block for good.
    waitpid(pid, &status, 0);
    // An empty result stands for an early end, so `f` must return some text when it succeeds.
    return r.empty() ? "(ended)" : r;
  }

  std::string dir_, root_, gh_, out_;
};

// Where a link leads out, the message must name the resolved target. The link to "../.." is
// refused as a directory instead, because its last element is ".." and that is checked before the
// place it leads to.
TEST_F(TreeFileTest, LinksOutOfTheTreeAreRefused) {
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  const struct {
    std::function<void()> make;
    std::string error;
  } cases[] = {
      {[&] { Link("../../outside/bashrc", dst); },
       "open " + dst + ": refers to " + out_ + "/bashrc outside the repository"},
      {[&] { Link(out_ + "/bashrc", dst); },
       "open " + dst + ": refers to " + out_ + "/bashrc outside the repository"},
      // Dangling: nothing may be created there either.
      {[&] { Link("../../outside/new.md", dst); },
       "open " + dst + ": refers to " + out_ + "/new.md outside the repository"},
      // The directory on the way, not the file, leads out.
      {[&] {
         std::filesystem::remove(gh_);
         Link("../outside", gh_);
       },
       "open " + dst + ": refers to " + out_ +
           "/CONTRIBUTING.md outside the repository"},
      // ".." after a link is taken from where the link leads, not by name.
      {[&] {
         // Read as text, "sub/../bashrc" would stay in .github; through the link, ".." is the
         // parent of outside/deep, which is outside.
         std::filesystem::create_directories(out_ + "/deep");
         Link(out_ + "/deep", gh_ + "/sub");
         Link("sub/../bashrc", dst);
       },
       "open " + dst + ": refers to " + out_ + "/bashrc outside the repository"},
      {[&] { Link("../..", dst); }, "open " + dst + ": is a directory"},
      {[&] {
         // The two links point at each other, so the lookup ends only at the limit on links.
         Link("loop2", dst);
         Link("CONTRIBUTING.md", gh_ + "/loop2");
       },
       "open " + dst + ": too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    // remove_all deletes a link itself, not what it leads to, so a .github that is a link is
    // undone here and "outside" is emptied separately.
    std::filesystem::remove_all(gh_);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(gh_);
    std::filesystem::create_directories(out_);
    Write(out_ + "/bashrc", "precious");
    c.make();
    // Taken after make(), which may itself add a name such as "deep" to the directory.
    std::set<std::string> before = Names(out_);
    EXPECT_EQ(Replace(dst, "new text"), c.error);
    EXPECT_EQ(Read(out_ + "/bashrc"), "precious");
    EXPECT_EQ(Names(out_), before);
  }
}

TEST_F(TreeFileTest, LinksWithinTheTreeAreFollowed) {
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  std::filesystem::create_directories(root_ + "/docs");
  const struct {
    std::function<void()> make;
    std::string written;  // the file that receives the text
    std::string link;     // a link that must stay, if any
  } cases[] = {
      {[&] {
         Write(root_ + "/docs/guide.md", "old", 0640);
         Link("../docs/guide.md", dst);
       },
       root_ + "/docs/guide.md", dst},
      {[&] { Link(root_ + "/docs/new.md", dst); }, root_ + "/docs/new.md", dst},
      // The .github directory itself a link into the tree.
      {[&] {
         std::filesystem::remove(gh_);
         Link("docs", gh_);
       },
       root_ + "/docs/CONTRIBUTING.md", gh_},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(gh_);
    // Emptying docs for each case lets the check below demand exactly one name there.
    std::filesystem::remove_all(root_ + "/docs");
    std::filesystem::create_directories(gh_);
    std::filesystem::create_directories(root_ + "/docs");
    c.make();
    EXPECT_EQ(Replace(dst, "new text"), "ok");
    EXPECT_EQ(Read(c.written), "new text");
    // A rename over the link instead of its target would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.link;
    // The hidden file is made beside the target, so one left behind would show up in docs.
    EXPECT_EQ(Names(root_ + "/docs"),
              std::set<std::string>{std::filesystem::path(c.written)
                                        .filename()
                                        .string()});
  }
  // This looks at the file left by the last case of the table, which must stay one that creates
  // docs/CONTRIBUTING.md.
  struct stat st;
  ASSERT_EQ(stat((root_ + "/docs/CONTRIBUTING.md").c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back. With 022 the new
  // file has mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// The kind of file must be found without a blocking open: opening a FIFO for writing waits for a
// reader, and this test would hang.
TEST_F(TreeFileTest, OnlyRegularFilesAreReplaced) {
  const std::string dst = gh_ + "/ISSUE_TEMPLATE.md";
  const struct {
    std::function<bool()> make;  // false: cannot be made here
    std::string error;
  } cases[] = {
      {[&] { return mkfifo(dst.c_str(), 0644) == 0; },
       "open " + dst + ": not a regular file"},
      {[&] {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         // The path must fit in sun_path with its final NUL, which the zeroed struct supplies;
         // with a longer path the case is skipped.
         if (dst.size() >= sizeof a.sun_path) return false;
         dst.copy(a.sun_path, dst.size());
         bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         close(fd);
         return ok;
       },
       "open " + dst + ": not a regular file"},
      // A copy of /dev/null: only root may make one.
      {[&] { return mknod(dst.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "open " + dst + ": not a regular file"},
      {[&] { return mkdir(dst.c_str(), 0755) == 0; },
       "open " + dst + ": is a directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dst);
    if (!c.make()) continue;
    std::set<std::string> before = Names(gh_);
    EXPECT_EQ(Replace(dst, "text"), c.error);
    EXPECT_EQ(Names(gh_), before);
  }
}

TEST_F(TreeFileTest, FailureAtAnyStepLeavesTheOldFile) {
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  for (bool existing : {true, false}) {
    for (ReplaceStep at : {ReplaceStep::kCreated, ReplaceStep::kWritten,
                           ReplaceStep::kSynced, ReplaceStep::kClosed}) {
      // Clears what the round before left: for a new file, the kSynced round succeeds and creates
      // `dst`, which kClosed must not find.
      std::filesystem::remove(dst);
      if (existing) Write(dst, "old text");
      std::set<std::string> before = Names(gh_);
      bool reached = false;
      std::string r = Replace(dst, "new text", [&](ReplaceStep s) {
        if (s != at) return 0;
        reached = true;
        return EIO;
      });
      // A new file is not flushed, so it never reaches that step.
      if (!reached) {
        EXPECT_EQ(r, "ok");
        continue;
      }
      EXPECT_EQ(r, "write " + dst + ": input/output error");
      // For a new file `before` is empty, so this shows that neither the file nor a hidden one
      // remains.
      EXPECT_EQ(Names(gh_), before);
      if (existing) {
        EXPECT_EQ(Read(dst), "old text");
      }
    }
  }
}

TEST_F(TreeFileTest, CrashAtAnyStepLeavesOneWholeText) {
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  // Old and new text differ greatly in length, 70000 bytes against 15, so a truncated or mixed
  // file cannot pass for either.
  const std::string old_text(70000, 'o');
  const std::string new_text = "Short new guide";
  for (ReplaceStep at : {ReplaceStep::kCreated, ReplaceStep::kWritten,
                         ReplaceStep::kSynced, ReplaceStep::kClosed}) {
    Write(dst, old_text);
    std::string r = InChild([&] {
      return Replace(dst, new_text, [&](ReplaceStep s) {
        // _exit runs no destructors, so the hidden file stays behind as after a real crash; that
        // is why this test does not compare names.
        if (s == at) _exit(0);  // as if killed here
        return 0;
      });
    });
    // A step that is never reached would let the child return "ok" and fail here.
    EXPECT_EQ(r, "(ended)");
    EXPECT_EQ(Read(dst), old_text);
  }
  // The hidden files of the four ended runs are still there and must not hinder a new replace.
  EXPECT_EQ(Replace(dst, new_text), "ok");
  EXPECT_EQ(Read(dst), new_text);
}

TEST_F(TreeFileTest, ReplacedFileKeepsModeAndOwner) {
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  // Mode 0640 differs from the 0600 the hidden file starts with, so the check below fails if the
  // bits are not copied.
  Write(dst, "old", 0640);
  bool root = geteuid() == 0;
  // Giving a file to another owner takes privileges, so ownership is checked only as root.
  if (root) {
    ASSERT_EQ(chown(dst.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(Replace(dst, "new"), "ok");
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Read(dst), "new");
}

TEST_F(TreeFileTest, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  Write(dst, "kept", 0444);
  // The directory is writable, so the rename alone would succeed; the refusal comes from the
  // attempt to open the old file for writing.
  EXPECT_EQ(Replace(dst, "new"), "open " + dst + ": permission denied");
  EXPECT_EQ(Read(dst), "kept");
  EXPECT_EQ(Names(gh_), std::set<std::string>{"CONTRIBUTING.md"});
}

TEST_F(TreeFileTest, FullDiskLeavesTheOldFile) {
  // On a small tmpfs of its own when the test may mount one (in a mount
  // namespace of its own, gone with the child), or else under a file-size
  // limit with SIGXFSZ ignored.
  const std::string dst = gh_ + "/CONTRIBUTING.md";
  const std::string old_text(74000, 'o');
  // Failures are returned as text because an EXPECT in the child would be recorded only in the
  // child's memory.
  const std::string r = InChild([&]() -> std::string {
    std::string reason = "file too large";
    // The mounts are made private first, so that the tmpfs does not spread to the namespace of the
    // test process. If one of these calls fails, the size limit is used instead.
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=256k") == 0) {
      // The new mount covers the tree made by SetUp, so .github has to be made again.
      std::filesystem::create_directories(gh_);
      Write(dst, old_text);
      std::ofstream fill(root_ + "/fill", std::ios::binary);
      std::string block(4096, 'f');
      // Flushing each block brings out the write error at once; the loop ends when the tmpfs has
      // no room left.
      while (fill.write(block.data(), block.size()) && fill.flush()) {
      }
      reason = "no space left on device";
    } else {
      Write(dst, old_text);
      // By default SIGXFSZ would end the child; ignored, it lets the write fail with EFBIG.
      signal(SIGXFSZ, SIG_IGN);
      // The limit lies between the old text of 74000 bytes, which must fit, and the new one of
      // 200000, which must not.
      rlimit lim{100000, 100000};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return "(no limit)";
    }
    std::string got = Replace(dst, std::string(200000, 'n'));
    std::string want = "write " + dst + ": " + reason;
    if (got != want) return got + " != " + want;
    if (Read(dst) != old_text) return "old text lost";
    if (Names(gh_) != std::set<std::string>{"CONTRIBUTING.md"}) {
      return "hidden file left";
    }
    return "ok";
  });
  EXPECT_EQ(r, "ok");
}

}  // namespace
}  // namespace base
