/*
 * Checks how the git command is looked up, which remote URLs pass as GitHub's, and how git's
 * output becomes a URL or a repository root. Apart from the URL table and the last test, cases put
 * files or scripts in git's place and compare the returned value or the message of the fatal stop.
 * Environment and current directory belong to the whole process, so each step in a test inherits
 * what earlier steps set.
 */
#include "git.h"

#include <unistd.h>

#include <string>

#include "process/process.h"
#include "tests/git_fixture.h"

namespace tplforge {
namespace {

using GitCmdPathTest = GitFixture;

TEST_F(GitCmdPathTest, SearchesPathInOrder) {
  WriteFile("a/git/keep", "");   // a directory is passed over
  WriteFile("b/git", "", 0644);  // so is a file without execute bit
  // Mode 0001 gives an ordinary owner no right to run the file, so the lookup must go by the mode
  // bits, not by the caller's own access.
  WriteFile("c/git", "", 0001);  // any execute bit will do
  WriteFile("git", "", 0755);    // the current directory, for "" entries
  unsetenv("TPLFORGE_GIT_CMD");
  // In the third case a/git is a directory and the empty entry finds the executable in the current
  // directory, so c is never reached and the answer is a bare "git" without "./".
  const std::pair<std::string, std::string> cases[] = {
      {dir_ + "/a:" + dir_ + "/b:" + dir_ + "/c", dir_ + "/c/git"},
      {dir_ + "/a/../c/", dir_ + "/c/git"},  // candidates are cleaned
      {dir_ + "/a::" + dir_ + "/c", "git"},  // empty entry is "."
      {":" + dir_ + "/c", "git"},
      {dir_ + "/b:", "git"},
      {dir_ + "/b:.:" + dir_ + "/c", "git"},
  };
  for (const auto& [path, want] : cases) {
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(gitCmdPath(), want) << path;
  }
  setenv("TPLFORGE_GIT_CMD", "", 1);  // empty is unset
  EXPECT_EQ(gitCmdPath(), "git");
}

TEST_F(GitCmdPathTest, CommandTakenUnchanged) {
  // Splitting the value at its spaces would miss this file; bin/git is there to expose a fallback
  // to the default name.
  std::string spaced = WriteFile("bin/my git --version", "", 0755);
  WriteFile("bin/git", "", 0755);
  setenv("PATH", (dir_ + "/bin").c_str(), 1);
  setenv("TPLFORGE_GIT_CMD", "my git --version", 1);
  EXPECT_EQ(gitCmdPath(), spaced);
  // A path is tested where it points and returned as written.
  for (std::string cmd : {dir_ + "/bin/git", std::string("bin/../bin/git"),
                          std::string("./bin/my git --version")}) {
    // The two relative commands resolve against the scratch directory, not PATH, and keep their
    // ".." and "./", unlike the cleaned candidates of the PATH search.
    setenv("TPLFORGE_GIT_CMD", cmd.c_str(), 1);
    EXPECT_EQ(gitCmdPath(), cmd);
  }
}

TEST_F(GitCmdPathTest, NotFound) {
  // With this executable in the current directory, the first two cases would succeed if an unset
  // or empty PATH counted as one empty entry.
  WriteFile("git", "", 0755);
  WriteFile("plain", "", 0644);
  WriteFile("dir/keep", "");
  struct Case {
    std::optional<std::string> cmd, path;
  };
  // "git " keeps its trailing blank; trimmed, it would match the executable git in dir_.
  const Case cases[] = {
      {std::nullopt, std::nullopt},  // PATH unset: not even "."
      {std::nullopt, ""},            // PATH empty: likewise
      {"nosuchgit", dir_},
      {"git ", dir_},
      {"./plain", dir_},
      {"dir", dir_},
      {"./dir", dir_},
      {dir_ + "/missing", dir_},
  };
  for (const Case& c : cases) {
    if (c.cmd) {
      setenv("TPLFORGE_GIT_CMD", c.cmd->c_str(), 1);
    } else {
      unsetenv("TPLFORGE_GIT_CMD");
    }
    if (c.path) {
      setenv("PATH", c.path->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    EXPECT_EQ(StopMessage(gitCmdPath),
              "'" + c.cmd.value_or("git") +
                  "' command not found.  Specify $TPLFORGE_GIT_CMD properly.");
  }
}

TEST(ValidateGitHubURLTest, Patterns) {
  // The last entry passes its length, 8 + 7 + 1 + 4 = 20, because the bare literal would end at
  // the NUL and lose ".com". A NUL may fill that gap, a newline may not.
  const std::pair<std::string, bool> cases[] = {
      {"https://github.com/o/n.git\n", true},
      {"http://github.com/o/n", true},
      {"git://github.com/o/n", true},
      {"git@github.com:o/n.git\n", true},
      {"https://github.com", true},
      {"https://github.comx", true},  // only the start is examined
      {"https://github.enterprise.example.com/o/n", true},
      {"https://github.x/y:z.com", true},  // "/" and ":" may stand between
      {"git@github.corp.com:o/n", true},
      {"https://github.com\ntrailing", true},
      {"https://github.example.org/.com", true},
      {" https://github.com/o/n", false},
      {"\nhttps://github.com/o/n", false},
      {"HTTPS://github.com/o/n", false},
      {"https://GitHub.com/o/n", false},
      {"ssh://git@github.com/o/n", false},
      {"https://github.org/o/n", false},
      {"https://github..com", false},  // "." needs one character before ".com"
      {"https://github.\n.com", false},
      {"https://gitlab.com/o/n", false},
      {"https://githubcom", false},
      {"git@github.com/o/n", false},  // the SSH form needs ":"
      {"git@github.com", false},
      {"git@github.\n.com:", false},
      {"git@github.x.com:", true},
      {"", false},
      {std::string("https://github.\0.com", 20), true},
  };
  for (const auto& [u, want] : cases) {
    EXPECT_EQ(ValidateGitHubURL(u), want) << u;
  }
}

using GitHubRemoteURLTest = GitFixture;

TEST_F(GitHubRemoteURLTest, AnswersOfGit) {
  struct Case {
    std::string out, tail, want;  // want: the URL, or "stop: MESSAGE"
  };
  // Exit status outranks output: a well-formed URL followed by exit 128 is still a stop. $$ is the
  // script's own shell, so the fake git itself dies by the signal. The 3000000 bytes exceed what a
  // pipe normally holds, so the script would hang if its standard error were a pipe left unread.
  const Case cases[] = {
      {"https://github.com/o/n.git\n", "exit 0", "https://github.com/o/n.git"},
      {"git@github.com:o/n\xE3\x80\x80\r\n", "exit 0", "git@github.com:o/n"},
      {"https://github.com/o/n  x\n", "exit 0", "https://github.com/o/n  x"},
      // The check runs before the trimming.
      {" https://github.com/o/n\n", "exit 0",
       "stop: Invalid GitHub remote: origin"},
      {"\nhttps://github.com/o/n\n", "exit 0",
       "stop: Invalid GitHub remote: origin"},
      {"ssh://git@github.com/o/n\n", "exit 0",
       "stop: Invalid GitHub remote: origin"},
      {"origin\n", "exit 0", "stop: Invalid GitHub remote: origin"},
      {"https://github.com/o/n\n", "exit 128", "stop: exit status 128"},
      {"", "kill -KILL $$", "stop: signal: killed"},
      {"", "kill -TERM $$", "stop: signal: terminated"},
      // Megabytes on standard error are read and dropped.
      {"https://github.com/o/n\n", "head -c 3000000 /dev/zero >&2",
       "https://github.com/o/n"},
  };
  for (const Case& c : cases) {
    FakeGit(c.out, c.tail);
    std::string got;
    std::string stop = StopMessage([&] { got = GitHubRemoteURL("origin"); });
    EXPECT_EQ(stop == "(no stop)" ? got : "stop: " + stop, c.want) << c.out;
  }
  // FakeGit rewrites the script but leaves the log, so one line per case shows that a failed run
  // isn't tried again.
  std::string calls;
  for (size_t i = 0; i < std::size(cases); ++i) {
    calls += "ls-remote --get-url origin\n";
  }
  EXPECT_EQ(Calls(), calls);
}

TEST_F(GitHubRemoteURLTest, GitThatCannotStart) {
  // The execute bit gets this file through the lookup, and only starting it fails. The second
  // command already fails in the lookup, hence the other message.
  WriteFile("bad", "\x01\x02", 0755);
  setenv("TPLFORGE_GIT_CMD", (dir_ + "/bad").c_str(), 1);
  EXPECT_EQ(StopMessage([] { GitHubRemoteURL("origin"); }),
            "fork/exec " + dir_ + "/bad: exec format error");
  setenv("TPLFORGE_GIT_CMD", "nogit", 1);
  EXPECT_EQ(StopMessage([] { GitHubRemoteURL("origin"); }),
            "'nogit' command not found.  Specify $TPLFORGE_GIT_CMD properly.");
}

using GitRootTest = GitFixture;

TEST_F(GitRootTest, AnswersOfRevParse) {
  WriteFile("a/b/c/keep", "");
  // Starting three levels down gives relative answers room to climb: "../../" leads from a/b/c to
  // a. An empty answer means the current directory, and climbing past the top stays at "/".
  ASSERT_EQ(chdir((dir_ + "/a/b/c").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"\n", dir_ + "/a/b/c"},   {"", dir_ + "/a/b/c"},
      {"../../\n", dir_ + "/a"}, {" ..\xC2\xA0\n", dir_ + "/a/b"},
      {"/x//y/../z/\n", "/x/z"}, {"../../../../../../../../../../..\n", "/"},
  };
  for (const auto& [out, want] : cases) {
    FakeGit(out);
    EXPECT_EQ(GitRoot(), want) << out;
  }
  // The command is 21 characters plus a newline, 22, so only the first logged run is compared.
  EXPECT_EQ(Calls().substr(0, 22), "rev-parse --show-cdup\n");
}

TEST_F(GitRootTest, Failures) {
  FakeGit("../\n", "exit 128");
  EXPECT_EQ(StopMessage(GitRoot), "Current directory is not in git repository");
  FakeGit("", "kill -KILL $$");
  EXPECT_EQ(StopMessage(GitRoot), "Current directory is not in git repository");
  setenv("TPLFORGE_GIT_CMD", (dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(StopMessage(GitRoot),
            "'" + dir_ +
                "/missing' command not found.  Specify $TPLFORGE_GIT_CMD "
                "properly.");

  // A current directory that no longer exists has no absolute path.
  FakeGit("..\n");
  WriteFile("gone/keep", "");
  ASSERT_EQ(chdir((dir_ + "/gone").c_str()), 0);
  // The process stays in the removed directory, which no longer has a path to join ".." to. The
  // fake git still runs because its own path is absolute.
  std::filesystem::remove_all(dir_ + "/gone");
  EXPECT_EQ(StopMessage(GitRoot), "getwd: no such file or directory: ..");
  FakeGit("/abs/../root\n");  // an absolute answer needs no current directory
  EXPECT_EQ(GitRoot(), "/root");
}

// The main road with the real git: a fresh repository and its origin.
using RealGitTest = GitFixture;

TEST_F(RealGitTest, RepositoryAndRemote) {
  auto git = process::LookPath("git");
  ASSERT_TRUE(git.ok()) << git.status().message();
  // ASSERT_TRUE returns from the lambda only, so a failed git command is recorded but the test
  // goes on.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), *git);
    process::RunResult r = process::Run(*git, args);
    ASSERT_TRUE(r.status.ok()) << r.status.message();
  };
  unsetenv("TPLFORGE_GIT_CMD");
  run({"init", "-q", dir_ + "/repo"});
  WriteFile("repo/sub/dir/keep", "");
  ASSERT_EQ(chdir((dir_ + "/repo/sub/dir").c_str()), 0);
  EXPECT_EQ(GitRoot(), dir_ + "/repo");
  // Without the remote, git prints the name itself, which fails the check.
  EXPECT_EQ(StopMessage([] { GitHubRemoteURL("origin"); }),
            "Invalid GitHub remote: origin");
  run({"remote", "add", "origin", "git@github.com:owner/name.git"});
  EXPECT_EQ(GitHubRemoteURL("origin"), "git@github.com:owner/name.git");

  // Git searches upward from here and doesn't look down into repo, so the stop depends on no
  // parent directory being a repository.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(StopMessage(GitRoot), "Current directory is not in git repository");
}

}  // namespace
}  // namespace tplforge
