// Generation runs end to end: the built binary in scratch repositories.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "generator.h"
#include "tests/tool_runner.h"

namespace {

using testing_tool::Exists;
using testing_tool::ReadFile;
using testing_tool::RunProgram;
using testing_tool::RunTool;
using testing_tool::ScratchDir;
using testing_tool::ToolOptions;
using testing_tool::ToolResult;
using testing_tool::WriteFile;

// A scratch home with a template directory and a git repository whose
// origin is on GitHub.
class GenerationTest : public ::testing::Test {
 protected:
  // Tests extend or undo this setup; several remove a directory made here, which works because the
  // directories start empty.
  void SetUp() override {
    // The expected messages hold full paths, and git reports the working tree's top with links
    // resolved. A scratch directory reached through a link would make the two differ. The result
    // is allocated by realpath, hence the free.
    char* real = realpath(scratch_.path().c_str(), nullptr);
    root_ = real;
    free(real);
    home_ = root_ + "/home";
    // Must be ".github" under the TPLFORGE_HOME that Run sets, since that is where the tool looks.
    tpl_ = home_ + "/.github";
    repo_ = root_ + "/repo";
    mkdir(home_.c_str(), 0755);
    mkdir(tpl_.c_str(), 0755);
    mkdir(repo_.c_str(), 0755);
    Git({"init", "-q"});
    // Gives the octo-org and hello-world that the templates print as RepoUser and RepoName.
    Git({"remote", "add", "origin", "https://github.com/octo-org/hello-world.git"});
  }

  void Git(std::vector<std::string> args) {
    // With -C git works in the scratch repository, whatever directory the test itself runs in.
    args.insert(args.begin(), {"-C", repo_});
    ToolResult r = RunProgram("/usr/bin/git", args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Without arguments the tool runs in the repository and tries all three files. TPLFORGE_GIT_CMD
  // is removed so that a value in the tester's environment can't change the result.
  ToolResult Run(std::vector<std::string> args = {}, std::string cwd = "") {
    ToolOptions o;
    o.cwd = cwd.empty() ? repo_ : cwd;
    o.env["TPLFORGE_HOME"] = home_;
    o.env["TPLFORGE_GIT_CMD"] = std::nullopt;
    return RunTool(args, o);
  }

  // Options for a run in the repository with a stand-in for git: a shell
  // script whose answers to ls-remote and rev-parse are the shell commands
  // given.
  ToolOptions WithFakeGit(const std::string& ls_remote, const std::string& rev_parse) {
    // The script looks at its first argument, git's subcommand. A subcommand it doesn't list
    // prints nothing and succeeds.
    std::string git = root_ + "/fake-git";
    WriteFile(git,
              "#!/bin/sh\n"
              "case \"$1\" in\n"
              "ls-remote) " + ls_remote + " ;;\n"
              "rev-parse) " + rev_parse + " ;;\n"
              "esac\n",
              0755);
    ToolOptions o;
    o.cwd = repo_;
    o.env["TPLFORGE_HOME"] = home_;
    o.env["TPLFORGE_GIT_CMD"] = git;
    return o;
  }

  // Built from repo_ at each call, so it follows a test that moves the repository.
  std::string Dst(const std::string& name) { return repo_ + "/.github/" + name; }
  std::string Created(const std::string& name) { return "Created " + Dst(name) + "\n"; }

  // The first line of standard error: the fatal stop's message.
  static std::string Panic(const ToolResult& r) {
    // EXPECT and not ASSERT, because a function that returns a value can't use the latter. The
    // second check wants an empty line right after the message, before the trace.
    EXPECT_EQ(r.status, 2);
    std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(r.err.compare(first.size(), 2, "\n\n"), 0) << r.err;
    return first;
  }

  ScratchDir scratch_;
  std::string root_, home_, tpl_, repo_;
};

// Prints one word for each flag that is set, so the output shows which file the template was
// rendered for, and that no second flag was on.
const char kShared[] =
    "{{if .IsIssue}}issue{{end}}{{if .IsPullRequest}}pr{{end}}"
    "{{if .IsContributing}}contrib{{end}} {{.RepoUser}}/{{.RepoName}}\n";

TEST_F(GenerationTest, NoTemplatesMakesDirectoriesAndSaysSo) {
  // Removes the directory SetUp made, so the run has to create it.
  rmdir(tpl_.c_str());
  ToolResult r = Run({"-contributing"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No file created. Add template files to " + tpl_ + "\n");
  EXPECT_EQ(r.err, "");
  struct stat st;
  ASSERT_EQ(stat(tpl_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The umask can only be read by setting it, so the lambda sets 0 and puts the old value back at
  // once. With a umask of 022 the mode expected is 0755.
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~[] { mode_t m = umask(0); umask(m); return m; }());
  // The repository's own .github is made even though there was nothing to write into it.
  EXPECT_TRUE(Exists(repo_ + "/.github"));
}

// One template yields two files, each with its own flag set. CONTRIBUTING.md has no shared
// template to fall back on, so it isn't made.
TEST_F(GenerationTest, SharedTemplateServesIssueAndPullRequest) {
  WriteFile(tpl_ + "/ISSUE_AND_PULL_REQUEST_TEMPLATE.md", kShared);
  ToolResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md") + Created("PULL_REQUEST_TEMPLATE.md"));
  EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "issue octo-org/hello-world\n");
  EXPECT_EQ(ReadFile(Dst("PULL_REQUEST_TEMPLATE.md")), "pr octo-org/hello-world\n");
  EXPECT_FALSE(Exists(Dst("CONTRIBUTING.md")));
}

TEST_F(GenerationTest, OwnTemplateWinsAndFlagsRestrictInFixedOrder) {
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "own {{.RepoName}}");
  WriteFile(tpl_ + "/ISSUE_AND_PULL_REQUEST_TEMPLATE.md", kShared);
  // A bare dot prints the whole value, its fields in order: the three flags, the user and the
  // repository name.
  WriteFile(tpl_ + "/CONTRIBUTING.md", "{{.}}");
  // The flags come in the opposite order to the files reported, which keep the order issue, pull
  // request, contributing.
  ToolResult r = Run({"-contributing", "-issue"});
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md") + Created("CONTRIBUTING.md"));
  EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "own hello-world");
  EXPECT_EQ(ReadFile(Dst("CONTRIBUTING.md")),
            "{false false true octo-org hello-world}");
  EXPECT_FALSE(Exists(Dst("PULL_REQUEST_TEMPLATE.md")));

  ToolResult all = Run({"-issue", "-pullrequest", "-contributing"});
  EXPECT_EQ(all.out, Created("ISSUE_TEMPLATE.md") + Created("PULL_REQUEST_TEMPLATE.md") +
                         Created("CONTRIBUTING.md"));
  EXPECT_EQ(ReadFile(Dst("PULL_REQUEST_TEMPLATE.md")), "pr octo-org/hello-world\n");
}

TEST_F(GenerationTest, DanglingLinkCountsAsMissingAndDirectoryAsPresent) {
  // The link exists but its target doesn't, so the search goes on to the shared template. For
  // CONTRIBUTING.md there is none, and the file is skipped without an error.
  ASSERT_EQ(symlink("nowhere", (tpl_ + "/ISSUE_TEMPLATE.md").c_str()), 0);
  WriteFile(tpl_ + "/ISSUE_AND_PULL_REQUEST_TEMPLATE.md", kShared);
  ASSERT_EQ(symlink("nowhere", (tpl_ + "/CONTRIBUTING.md").c_str()), 0);
  ToolResult r = Run({"-issue", "-contributing"});
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md"));
  EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "issue octo-org/hello-world\n");

  // A directory does exist, so it is chosen ahead of the shared template, and reading it then
  // stops the run.
  mkdir((tpl_ + "/PULL_REQUEST_TEMPLATE.md").c_str(), 0755);
  r = Run({"-pullrequest"});
  EXPECT_EQ(Panic(r), "panic: read " + tpl_ + "/PULL_REQUEST_TEMPLATE.md: is a directory");
  EXPECT_EQ(r.out, "");
}

TEST_F(GenerationTest, TemplateErrorsStopAndKeepWhatWasWritten) {
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "fine");
  // Fails while the template is parsed. The issue file before it is already written and stays; the
  // contributing file after it is never reached.
  WriteFile(tpl_ + "/PULL_REQUEST_TEMPLATE.md", "{{foo}}\n");
  mkdir((repo_ + "/.github").c_str(), 0755);
  WriteFile(Dst("PULL_REQUEST_TEMPLATE.md"), "precious");
  WriteFile(tpl_ + "/CONTRIBUTING.md", "never");
  ToolResult r = Run();
  EXPECT_EQ(Panic(r), "panic: template: PULL_REQUEST_TEMPLATE.md:1: function \"foo\" not defined");
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md"));
  EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "fine");
  EXPECT_EQ(ReadFile(Dst("PULL_REQUEST_TEMPLATE.md")), "precious");
  EXPECT_FALSE(Exists(Dst("CONTRIBUTING.md")));

  // Parses well and fails only when it is executed, so the old destination must also outlast an
  // error at that later stage.
  WriteFile(tpl_ + "/PULL_REQUEST_TEMPLATE.md", "{{.Foo}}");
  r = Run({"-pullrequest"});
  EXPECT_EQ(Panic(r),
            "panic: template: PULL_REQUEST_TEMPLATE.md:1:2: executing "
            "\"PULL_REQUEST_TEMPLATE.md\" at <.Foo>: can't evaluate field Foo in "
            "type main.Placeholders");
  EXPECT_EQ(ReadFile(Dst("PULL_REQUEST_TEMPLATE.md")), "precious");
}

TEST_F(GenerationTest, OversizedTemplatesStopBeforeTheDestinationIsTouched) {
  // Each level calls the one below ten times: 64 KiB times 10^4 in the end.
  std::string blowup = "{{define \"t0\"}}" + std::string(1 << 16, 'x') + "{{end}}";
  // A template of a little over 64 KiB grows at each level: t1 gives 640 KiB and t4 gives 65536 *
  // 10000 = 655360000 bytes. The source passes the read limit, so the stop has to come from the
  // output's size.
  for (int i = 1; i <= 4; ++i) {
    blowup += "{{define \"t" + std::to_string(i) + "\"}}";
    for (int j = 0; j < 10; ++j) blowup += "{{template \"t" + std::to_string(i - 1) + "\"}}";
    blowup += "{{end}}";
  }
  blowup += "{{template \"t4\"}}";
  mkdir((repo_ + "/.github").c_str(), 0755);
  const std::string src = tpl_ + "/ISSUE_TEMPLATE.md";
  const struct {
    // Each step starts from what the row before left at `src`: the second empties the file, the
    // third has to unlink it before it can place a link.
    std::function<void()> make;
    std::string panic;
  } cases[] = {
      {[&] { WriteFile(src, blowup); },
       "panic: write " + Dst("ISSUE_TEMPLATE.md") + ": file too large"},
      {[&] {
         WriteFile(src, "");
         // Lengthens the empty file to one byte over the limit without writing the data.
         ASSERT_EQ(truncate(src.c_str(), tplforge::kMaxTemplateFileBytes + 1), 0);
       },
       "panic: read " + src + ": file too large"},
      {[&] {
         unlink(src.c_str());
         // The device reports no useful size and never ends, so the limit has to hold for the
         // bytes actually read.
         ASSERT_EQ(symlink("/dev/zero", src.c_str()), 0);
       },
       "panic: read " + src + ": file too large"},
  };
  for (const auto& c : cases) {
    // Fresh content for each row, so the last check shows that this run left it alone.
    WriteFile(Dst("ISSUE_TEMPLATE.md"), "precious");
    c.make();
    ToolResult r = Run({"-issue"});
    EXPECT_EQ(Panic(r), c.panic);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "precious");
  }
  // Exactly at the limit is fine.
  unlink(src.c_str());
  // The file is unlinked first, because the last row left a link to /dev/zero there and the text
  // would have gone through it.
  WriteFile(src, std::string(tplforge::kMaxTemplateFileBytes, 'x'));
  EXPECT_EQ(Run({"-issue"}).out, Created("ISSUE_TEMPLATE.md"));
}

TEST_F(GenerationTest, ReplacedFileKeepsItsPermissions) {
  WriteFile(tpl_ + "/CONTRIBUTING.md", "new");
  mkdir((repo_ + "/.github").c_str(), 0755);
  // The mode 0600 is narrower than the default of a new file, so keeping it can be told from
  // making the file anew. The old text is also longer than the new one, which would reveal a
  // leftover tail.
  WriteFile(Dst("CONTRIBUTING.md"), "old old old", 0600);
  ToolResult r = Run({"-contributing"});
  EXPECT_EQ(r.out, Created("CONTRIBUTING.md"));
  EXPECT_EQ(ReadFile(Dst("CONTRIBUTING.md")), "new");
  struct stat st;
  ASSERT_EQ(stat(Dst("CONTRIBUTING.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(GenerationTest, LinksOutOfTheCloneAreRefused) {
  // A clone may carry links anywhere; nothing is written through them.
  WriteFile(tpl_ + "/CONTRIBUTING.md", "guide");
  // A sibling of the repository, so "../../outside" from inside .github and "../outside" from the
  // repository's top both lead here.
  const std::string out = root_ + "/outside";
  const std::string gh = repo_ + "/.github";
  const struct {
    std::function<void()> make;
    // The place the link leads to once resolved; the message shows it beside the path that was
    // asked for.
    std::string target;
  } cases[] = {
      {[&] { ASSERT_EQ(symlink("../../outside/.bashrc", Dst("CONTRIBUTING.md").c_str()), 0); },
       out + "/.bashrc"},
      {[&] { ASSERT_EQ(symlink("../../outside/missing", Dst("CONTRIBUTING.md").c_str()), 0); },
       out + "/missing"},
      {[&] {
         // Here the link is .github itself, so the destination's own name is harmless and its
         // directory has to be checked. The empty directory must go before the link can take its
         // name.
         rmdir(gh.c_str());
         ASSERT_EQ(symlink("../outside", gh.c_str()), 0);
       },
       out + "/CONTRIBUTING.md"},
  };
  for (const auto& c : cases) {
    // Both trees are built anew for each row. When .github is a link, remove_all takes away the
    // link and not what it points to.
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(gh);
    mkdir(out.c_str(), 0755);
    mkdir(gh.c_str(), 0755);
    WriteFile(out + "/.bashrc", "precious");
    c.make();
    ToolResult r = Run({"-contributing"});
    EXPECT_EQ(Panic(r), "panic: open " + Dst("CONTRIBUTING.md") + ": refers to " + c.target +
                            " outside the repository");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(out + "/.bashrc"), "precious");
    // The second row's link has no target yet; the refusal must come before opening could create
    // it.
    EXPECT_FALSE(Exists(out + "/missing"));
    EXPECT_FALSE(Exists(out + "/CONTRIBUTING.md"));
  }
}

TEST_F(GenerationTest, LinksInsideTheCloneAreFollowed) {
  WriteFile(tpl_ + "/CONTRIBUTING.md", "guide");
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "issue");
  mkdir((repo_ + "/docs").c_str(), 0755);
  mkdir((repo_ + "/.github").c_str(), 0755);
  // An unusual mode, so that the check below can tell whether the file behind the link kept its
  // own.
  WriteFile(repo_ + "/docs/guide.md", "old guide", 0640);
  ASSERT_EQ(symlink("../docs/guide.md", Dst("CONTRIBUTING.md").c_str()), 0);
  ToolResult r = Run({"-contributing"});
  EXPECT_EQ(r.out, Created("CONTRIBUTING.md"));
  EXPECT_EQ(ReadFile(repo_ + "/docs/guide.md"), "guide");
  struct stat st;
  // lstat looks at the link itself, which must not have been replaced by a regular file; the stat
  // below follows it to the file in docs.
  ASSERT_EQ(lstat(Dst("CONTRIBUTING.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(Dst("CONTRIBUTING.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // .github itself a link to a directory of the working tree.
  std::filesystem::remove_all(repo_ + "/.github");
  ASSERT_EQ(symlink("docs", (repo_ + "/.github").c_str()), 0);
  r = Run({"-issue"});
  // The path reported is the one through the link, not the resolved one in docs.
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md"));
  EXPECT_EQ(ReadFile(repo_ + "/docs/ISSUE_TEMPLATE.md"), "issue");
}

TEST_F(GenerationTest, FifoDestinationIsRefusedWithoutBlocking) {
  // Opening a FIFO for writing blocks until there is a reader, and 131072 bytes are more than a
  // pipe holds by default on Linux. A tool that didn't check the file's type would hang here.
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", std::string(1 << 17, 'x'));
  mkdir((repo_ + "/.github").c_str(), 0755);
  ASSERT_EQ(mkfifo(Dst("ISSUE_TEMPLATE.md").c_str(), 0644), 0);
  ToolResult r = Run({"-issue"});
  EXPECT_EQ(Panic(r), "panic: open " + Dst("ISSUE_TEMPLATE.md") + ": not a regular file");
  EXPECT_EQ(r.out, "");
}

TEST_F(GenerationTest, FileSizeLimitStopsTheRunAndKeepsTheOldFile) {
  // The limit (100 blocks of 512 bytes) is below the new text, not the
  // old; SIGXFSZ keeps its default action until the tool ignores it.
  WriteFile(tpl_ + "/CONTRIBUTING.md", std::string(200000, 'n'));
  mkdir((repo_ + "/.github").c_str(), 0755);
  const std::string old_text(74000, 'o');
  WriteFile(Dst("CONTRIBUTING.md"), old_text);
  ToolOptions o;
  o.cwd = repo_;
  o.env["TPLFORGE_HOME"] = home_;
  o.env["TPLFORGE_GIT_CMD"] = std::nullopt;
  // The path after the script becomes its $0. With exec the tool takes the shell's place, so it
  // inherits the limit and its exit status is the one seen here.
  ToolResult r = RunProgram("/bin/sh", {"-c", "ulimit -f 100; exec \"$0\"", TPLFORGE_BINARY}, o);
  EXPECT_EQ(Panic(r), "panic: write " + Dst("CONTRIBUTING.md") + ": file too large");
  EXPECT_EQ(ReadFile(Dst("CONTRIBUTING.md")), old_text);
  // One entry, the destination itself: no partly written temporary file may stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(repo_ + "/.github"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(GenerationTest, OutOfMemoryIsAFatalStop) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than ulimit -v would grant, so such a build
  // couldn't even start.
  GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
  // A 50 MB origin URL under a 150 MB address-space limit.
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "x");
  // head supplies 50000000 zero bytes and tr turns each into an "a", which makes a URL with a
  // well-formed but huge repository name.
  ToolOptions o = WithFakeGit(
      "printf https://github.com/o/; head -c 50000000 /dev/zero | tr '\\000' a; echo", "echo");
  ToolResult r = RunProgram("/bin/sh", {"-c", "ulimit -v 150000; exec \"$0\"", TPLFORGE_BINARY}, o);
  EXPECT_EQ(Panic(r), "panic: out of memory");
  EXPECT_EQ(r.out, "");
}

TEST_F(GenerationTest, GithubAsFileStopsOnlyWhenATemplateIsFound) {
  // With no template there is nothing to open below .github, so the plain file goes unnoticed
  // until the second run.
  WriteFile(repo_ + "/.github", "a file");
  ToolResult r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No file created. Add template files to " + tpl_ + "\n");
  WriteFile(tpl_ + "/CONTRIBUTING.md", "x");
  r = Run();
  EXPECT_EQ(Panic(r), "panic: open " + Dst("CONTRIBUTING.md") + ": not a directory");
}

TEST_F(GenerationTest, ClosedStandardOutputDoesNotEndTheRun) {
  // Every "Created" line fails to be written; the run still writes all
  // three files and keeps its status.
  for (const char* name : {"ISSUE_TEMPLATE.md", "PULL_REQUEST_TEMPLATE.md", "CONTRIBUTING.md"}) {
    // Each template holds its own name, so the check below also shows that no two files were mixed
    // up.
    WriteFile(tpl_ + "/" + name, name);
  }
  ToolOptions o;
  o.cwd = repo_;
  o.env["TPLFORGE_HOME"] = home_;
  o.env["TPLFORGE_GIT_CMD"] = std::nullopt;
  // Writes to standard output now fail as on a broken pipe, whose signal would by default end the
  // process.
  o.stdout_reader_closed = true;
  ToolResult r = RunTool({}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"ISSUE_TEMPLATE.md", "PULL_REQUEST_TEMPLATE.md", "CONTRIBUTING.md"}) {
    EXPECT_EQ(ReadFile(Dst(name)), name);
  }
  EXPECT_EQ(RunTool({"-version"}, o).status, 0);
}

TEST_F(GenerationTest, NulByteInGitAnswerNamesNoFile) {
  // A working-tree top "README\0" must not be cut to README, which the
  // destination would then overwrite.
  WriteFile(repo_ + "/README", "precious");
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "x");
  // The answer is README, a zero byte and a line break. It is a relative path, which the tool puts
  // below its working directory.
  ToolOptions o = WithFakeGit("echo https://github.com/o/n", "printf 'README\\000\\n'");
  ToolResult r = RunTool({}, o);
  // The length is given because a string built from the plain literal would stop at the zero byte:
  // 7 bytes for "/README", the zero byte and 9 for "/.github/" make 17.
  EXPECT_EQ(Panic(r), "panic: open " + repo_ + std::string("/README\0/.github/", 17) +
                          "ISSUE_TEMPLATE.md: invalid argument");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(repo_ + "/README"), "precious");
}

TEST_F(GenerationTest, BooleansTestTheWholeDestinationPath) {
  // The working tree's top sits below a directory named CONTRIBUTING.md.
  std::string top = root_ + "/CONTRIBUTING.md/repo";
  mkdir((root_ + "/CONTRIBUTING.md").c_str(), 0755);
  ASSERT_EQ(rename(repo_.c_str(), top.c_str()), 0);
  // Run and Dst both build on repo_, so from here on they use the new place.
  repo_ = top;
  WriteFile(tpl_ + "/ISSUE_TEMPLATE.md", "{{.IsIssue}} {{.IsPullRequest}} {{.IsContributing}}");
  ToolResult r = Run({"-issue"});
  // The flags look for the file names anywhere in the destination's path. The directory
  // CONTRIBUTING.md sets the third one beside the first, which comes from the file itself.
  EXPECT_EQ(r.out, Created("ISSUE_TEMPLATE.md"));
  EXPECT_EQ(ReadFile(Dst("ISSUE_TEMPLATE.md")), "true false true");
}

TEST_F(GenerationTest, TemplateThatIsItsOwnDestination) {
  // The template directory is the repository's own .github.
  mkdir((repo_ + "/.github").c_str(), 0755);
  // The result is shorter than the template, so the file must be read to its end before it is
  // replaced, and no old text may remain after it.
  WriteFile(Dst("CONTRIBUTING.md"), "{{.RepoName}}{{/* gone after */}}");
  ToolOptions o;
  o.cwd = repo_;
  o.env["TPLFORGE_HOME"] = repo_;
  ToolResult r = RunTool({"-contributing"}, o);
  EXPECT_EQ(r.out, Created("CONTRIBUTING.md"));
  EXPECT_EQ(ReadFile(Dst("CONTRIBUTING.md")), "hello-world");
}

TEST_F(GenerationTest, TemplateDirectoryPathIsCleanedNotAbsolute) {
  const struct {
    // "a/../b" is shortened as text, so "a" needn't exist. "~" isn't expanded: a directory of that
    // very name is made.
    const char* home;
    const char* dir;
  } cases[] = {
      {"tpl/", "tpl/.github"},
      {"a/../b", "b/.github"},
      {".", ".github"},
      {"~/tpl", "~/tpl/.github"},
  };
  // The relative directories are expected below the working directory, here a subdirectory, and
  // not below the repository's top.
  std::string sub = repo_ + "/sub";
  mkdir(sub.c_str(), 0755);
  for (const auto& c : cases) {
    ToolOptions o;
    o.cwd = sub;
    o.env["TPLFORGE_HOME"] = c.home;
    ToolResult r = RunTool({}, o);
    EXPECT_EQ(r.out, std::string("No file created. Add template files to ") + c.dir + "\n")
        << c.home << r.err;
    EXPECT_TRUE(Exists(sub + "/" + c.dir)) << c.dir;
  }
  // A relative template directory still reports absolute destinations.
  WriteFile(sub + "/tpl/.github/ISSUE_TEMPLATE.md", "x");
  ToolOptions o;
  o.cwd = sub;
  o.env["TPLFORGE_HOME"] = "tpl";
  // Dst is below the repository's top, although both the run and its template directory are in
  // sub.
  EXPECT_EQ(RunTool({"-issue"}, o).out, Created("ISSUE_TEMPLATE.md"));
}

TEST_F(GenerationTest, HomeLookupWithoutHome) {
  // HOME unset: the user database entry, as a getent on PATH prints it.
  std::string bin = root_ + "/bin";
  mkdir(bin.c_str(), 0755);
  // The home directory is the sixth field between the colons; the "U" before it is the fifth.
  WriteFile(bin + "/getent", "#!/bin/sh\necho 'u:x:1:1:U:" + root_ + "/dbhome:/bin/sh'\n", 0755);
  ToolOptions o;
  o.cwd = repo_;
  o.env["HOME"] = std::nullopt;
  // An empty value counts as unset, so the lookup goes on to the home directory.
  o.env["TPLFORGE_HOME"] = "";
  // The scratch directory comes first, so its getent hides the system's own; the rest lets the
  // scripts and git run.
  o.env["PATH"] = bin + ":/usr/bin:/bin";
  ToolResult r = RunTool({}, o);
  EXPECT_EQ(r.out, "No file created. Add template files to " + root_ + "/dbhome/.github\n")
      << r.err;

  // A getent that fails stops the run with its status.
  WriteFile(bin + "/getent", "#!/bin/sh\nexit 2\n", 0755);
  // A getent that is found but fails is final: the lookup doesn't go on to the shell.
  r = RunTool({}, o);
  EXPECT_EQ(Panic(r), "panic: exit status 2");

  // No getent and no sh anywhere on PATH.
  unlink((bin + "/getent").c_str());
  // The directory is empty by now, so neither program is found, and the message names sh, the last
  // one tried.
  o.env["PATH"] = bin;
  r = RunTool({}, o);
  EXPECT_EQ(Panic(r), "panic: exec: \"sh\": executable file not found in $PATH");
}

TEST_F(GenerationTest, OutsideARepositoryTheTemplateDirectoryIsStillMade) {
  // The directory has to be absent at the start, or finding it afterwards would prove nothing.
  rmdir(tpl_.c_str());
  std::string elsewhere = root_ + "/elsewhere";
  mkdir(elsewhere.c_str(), 0755);
  ToolResult r = Run({}, elsewhere);
  // git names the remote itself when there is no repository around.
  EXPECT_EQ(Panic(r), "panic: Invalid GitHub remote: origin");
  // Shows the order of the steps: the template directory is made before the remote is looked up
  // and stays when that stops the run.
  EXPECT_TRUE(Exists(tpl_));
  EXPECT_EQ(r.out, "");
}

}  // namespace
