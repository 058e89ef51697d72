#include "process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace process {
namespace {

RunResult Sh(const std::string& script) {
  return process::Run("/bin/sh", {"sh", "-c", script});
}

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
 public:
  // mkdtemp writes the generated name into its argument, so the template must be a writable array
  // and not a string literal. The result points into that array and is copied into path_ before
  // the array goes.
  TempDir() {
    char tmpl[] = "/tmp/process_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name, const std::string& text,
                   mode_t mode) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p) << text;
    // The mode given at creation is subject to the umask; chmod sets exactly the bits a test asks
    // for. The temporary stream is already closed here, so the text is written and no writer is
    // left when the file is executed.
    chmod(p.c_str(), mode);
    return p;
  }

 private:
  std::string path_;
};

// The count includes ".", ".." and the descriptor opendir itself holds, so it is three too high.
// Only the difference between two calls means something.
int OpenFdCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

TEST(ProcessRunTest, StatusAndOutput) {
  struct Case {
    std::string script;
    std::string status;  // "" for ok
    std::string out;
  };
  // "$$" is the shell that Run started, so the signal hits the very process being waited for. Exit
  // codes 128 and 255 must stay exit codes and not be read as signals. A core dump would add "
  // (core dumped)", hence the zero limit before SEGV. Signal 40 lies past the last entry of the
  // name table, 31, so the fallback "signal 40" follows the usual "signal: " prefix.
  const Case cases[] = {
      {"printf 'a\\nb\\n'", "", "a\nb\n"},
      {"printf partial; exit 3", "exit status 3", "partial"},
      {"exit 128", "exit status 128", ""},
      {"exit 255", "exit status 255", ""},
      {"echo err >&2; printf out", "", "out"},
      {"kill -KILL $$", "signal: killed", ""},
      {"kill -TERM $$", "signal: terminated", ""},
      {"kill -HUP $$", "signal: hangup", ""},
      {"ulimit -c 0; kill -SEGV $$", "signal: segmentation fault", ""},
      {"kill -USR1 $$", "signal: user defined signal 1", ""},
      {"kill -40 $$", "signal: signal 40", ""},
      {"cat", "", ""},  // standard input is empty, not our terminal
  };
  for (const Case& c : cases) {
    RunResult r = Sh(c.script);
    EXPECT_EQ(r.status.ok() ? "" : r.status.message(), c.status) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
  }
}

TEST(ProcessRunTest, CoreDumpIsReported) {
  TempDir dir;  // the core file lands in the current directory
  // The subshell only tries whether the limit may be raised; its change ends with it, so the shell
  // raises its own limit again before killing itself. Status 77 marks a refused limit or a failed
  // cd.
  std::string script = "cd " + dir.path() +
                       " && (ulimit -c unlimited) 2>/dev/null || exit 77;"
                       " ulimit -c unlimited; kill -SEGV $$";
  RunResult r = Sh(script);
  if (!r.status.ok() && r.status.message() == "exit status 77") {
    GTEST_SKIP() << "core dumps are not allowed here";
  }
  ASSERT_FALSE(r.status.ok());
  if (r.status.message() == "signal: segmentation fault") {
    GTEST_SKIP() << "the system wrote no core dump";
  }
  EXPECT_EQ(r.status.message(), "signal: segmentation fault (core dumped)");
}

TEST(ProcessRunTest, StartFailures) {
  TempDir dir;
  std::string noexec = dir.File("noexec", "#!/bin/sh\n", 0644);
  // The second hex escape ends at "g", which is no hex digit.
  std::string badfmt = dir.File("badfmt", "\x01\x02garbage", 0755);
  const std::pair<std::string, std::string> cases[] = {
      {dir.path() + "/missing",
       "fork/exec " + dir.path() + "/missing: no such file or directory"},
      {noexec, "fork/exec " + noexec + ": permission denied"},
      {dir.path(), "fork/exec " + dir.path() + ": permission denied"},
      {badfmt, "fork/exec " + badfmt + ": exec format error"},
      // A bare name is a path in the current directory, never searched.
      {"sh", "fork/exec sh: no such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    RunResult r = process::Run(path, {path});
    ASSERT_FALSE(r.status.ok()) << path;
    EXPECT_EQ(r.status.message(), message);
  }
  // The explicit length 8 keeps the NUL and the "b" after it. Without it the string would end at
  // "echo a" and the run would succeed.
  RunResult nul =
      process::Run("/bin/sh", {"sh", "-c", std::string("echo a\0b", 8)});
  EXPECT_EQ(nul.status.message(), "fork/exec /bin/sh: invalid argument");
}

TEST(ProcessRunTest, ArgumentsPassUnchanged) {
  // The shell's own command line shows argv[0] and every argument as given.
  const std::string script = "tr '\\000' '|' </proc/$$/cmdline";
  RunResult r =
      process::Run("/bin/sh", {"zero", "-c", script, "a b", "", "$HOME", "*"});
  ASSERT_TRUE(r.status.ok());
  // The kernel ends each argument with a NUL, shown here as "|", so the empty argument appears as
  // two bars in a row.
  EXPECT_EQ(r.out, "zero|-c|" + script + "|a b||$HOME|*|");
}

TEST(ProcessRunTest, LargeStreamsDoNotStall) {
  // Both streams far beyond a pipe's buffer, interleaved in either order.
  RunResult r =
      Sh("head -c 5000000 /dev/zero >&2; head -c 3000000 /dev/zero;"
         " head -c 5000000 /dev/zero >&2; head -c 3000000 /dev/zero");
  ASSERT_TRUE(r.status.ok());
  // Only the two blocks of 3000000 bytes from standard output count; the 10000000 bytes on
  // standard error must leave no trace.
  EXPECT_EQ(r.out.size(), 6000000u);
}

TEST(ProcessRunTest, EndlessOutputIsCut) {
  RunResult r = process::Run("/usr/bin/yes", {"yes"});
  ASSERT_FALSE(r.status.ok());
  EXPECT_EQ(r.status.message(),
            "/usr/bin/yes: output longer than 67108864 bytes");
  // The last chunk is cut to fit, so the size is exactly 64 << 20 = 67108864. The child is then
  // killed, but the limit message takes precedence over "signal: killed".
  EXPECT_EQ(r.out.size(), kMaxOutputBytes);
}

TEST(ProcessRunTest, ChildGetsOnlyStandardDescriptors) {
  int stray = open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(stray, 0);
  int before = OpenFdCount();
  // ls holds one descriptor of its own, 3, for the directory it reads.
  RunResult r = process::Run("/bin/ls", {"ls", "/proc/self/fd"});
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.out, "0\n1\n2\n3\n");
  process::Run("/nonexistent", {"x"});
  Sh("exit 1");
  // A run that succeeds, one that cannot start and one that exits with 1 must all give back their
  // pipe ends.
  EXPECT_EQ(OpenFdCount(), before);
  close(stray);
}

TEST(ProcessRunTest, ChildGetsDefaultSigpipe) {
  // The tool ignores SIGPIPE and SIGXFSZ; its children must not inherit
  // that.
  const struct {
    int sig;
    const char* kill;
    const char* message;
  } cases[] = {
      {SIGPIPE, "kill -PIPE $$; echo survived", "signal: broken pipe"},
      // Its default action dumps core; none is wanted here.
      {SIGXFSZ, "ulimit -c 0; kill -XFSZ $$; echo survived",
       "signal: file size limit exceeded"},
  };
  for (const auto& c : cases) {
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(c.sig, &ignore, &old);
    RunResult r = Sh(c.kill);
    sigaction(c.sig, &old, nullptr);
    ASSERT_FALSE(r.status.ok()) << r.out;
    EXPECT_EQ(r.status.message(), c.message);
  }
}

// PATH is changed for one test and put back.
class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = getenv("PATH");
    // An unset PATH and an empty one are kept apart, so that TearDown restores the right one.
    had_path_ = p != nullptr;
    if (p) old_path_ = p;
  }
  void TearDown() override {
    if (had_path_) {
      setenv("PATH", old_path_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  TempDir dir_;

 private:
  bool had_path_ = false;
  std::string old_path_;
};

TEST_F(LookPathTest, SearchesPath) {
  std::string a = dir_.path() + "/a", b = dir_.path() + "/b";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  mkdir((a + "/tool").c_str(), 0755);  // a directory is passed over
  dir_.File("b/tool", "", 0644);       // so is a file without execute bit
  std::string c = dir_.path() + "/c";
  mkdir(c.c_str(), 0755);
  dir_.File("c/tool", "", 0010);  // any execute bit will do

  // The empty entry between "b" and "c" means the current directory, which must hold no executable
  // "tool" for the search to reach "c".
  setenv("PATH", (a + ":" + b + "::" + c + "/").c_str(), 1);
  auto found = LookPath("tool");
  ASSERT_TRUE(found.ok()) << found.status().message();
  EXPECT_EQ(*found, c + "/tool");

  auto missing = LookPath("nosuchtool");
  EXPECT_EQ(missing.status().message(),
            "exec: \"nosuchtool\": executable file not found in $PATH");
  unsetenv("PATH");
  EXPECT_EQ(LookPath("sh").status().message(),
            "exec: \"sh\": executable file not found in $PATH");
  setenv("PATH", "", 1);
  EXPECT_EQ(LookPath("sh").status().message(),
            "exec: \"sh\": executable file not found in $PATH");
}

TEST_F(LookPathTest, RelativeEntriesAreRefused) {
  std::string sub = dir_.path() + "/bin";
  mkdir(sub.c_str(), 0755);
  dir_.File("bin/tool", "", 0755);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  setenv("PATH", "bin", 1);
  auto found = LookPath("tool");
  // Going back comes before the check, so a mismatch cannot strand later tests in a directory
  // about to be removed.
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_EQ(found.status().message(),
            "exec: \"tool\": cannot run executable found relative to current "
            "directory");
}

TEST_F(LookPathTest, NamesWithSlashAreTestedAsPaths) {
  std::string exe = dir_.File("exe", "", 0755);
  std::string plain = dir_.File("plain", "", 0644);
  // With nothing to search, a success below can only come from testing the name as a path.
  setenv("PATH", "", 1);
  EXPECT_EQ(*LookPath(exe), exe);
  EXPECT_EQ(LookPath(plain).status().message(),
            "exec: \"" + plain + "\": permission denied");
  EXPECT_EQ(LookPath(dir_.path() + "/").status().message(),
            "exec: \"" + dir_.path() + "/\": permission denied");
  EXPECT_EQ(LookPath(dir_.path() + "/none").status().message(),
            "exec: \"" + dir_.path() + "/none\": stat " + dir_.path() +
                "/none: no such file or directory");
}

TEST(SearchPathTest, EmptyEntriesMeanCurrentDirectoryAndAreCleaned) {
  // "/bin/../bin/sh" is cleaned to "/bin/sh"; a bare "." entry yields a
  // relative candidate.
  EXPECT_EQ(SearchPath("sh", "/nonexistent:/bin/../bin/"), "/bin/sh");
  EXPECT_EQ(SearchPath("sh", ""), std::nullopt);
  TempDir dir;
  dir.File("tool", "", 0700);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto leading = SearchPath("tool", ":/nonexistent");
  // The colon is at index 12, so the last entry starts at 13, the length of the text, and is empty
  // rather than absent.
  auto trailing = SearchPath("tool", "/nonexistent:");
  auto doubled = SearchPath("tool", "/nonexistent::/nonexistent");
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_EQ(leading, "tool");
  EXPECT_EQ(trailing, "tool");
  EXPECT_EQ(doubled, "tool");
}

}  // namespace
}  // namespace process
