// A test fixture for code that runs git: a scratch directory that is also
// the current directory, fake git commands written into it, and the
// environment and working directory put back after each test.
#ifndef TPLFORGE_TESTS_GIT_FIXTURE_H_
#define TPLFORGE_TESTS_GIT_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fatal.h"

namespace tplforge {

class GitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    for (const char* name : kSaved) {
      const char* v = getenv(name);
      saved_.emplace_back(name,
                          v ? std::optional<std::string>(v) : std::nullopt);
    }
    // The repository under test is ours alone, whatever git finds around.
    unsetenv("GIT_DIR");
    unsetenv("GIT_WORK_TREE");
    char tmpl[] = "/tmp/git_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::filesystem::canonical(tmpl).string();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::filesystem::remove_all(dir_);
  }

  // Writes `text` to `rel` under the scratch directory with `mode`.
  std::string WriteFile(const std::string& rel, const std::string& text,
                        mode_t mode = 0644) {
    std::string path = dir_ + "/" + rel;
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }

  // Makes $TPLFORGE_GIT_CMD a script that logs its arguments to Calls(),
  // prints `out` byte for byte and then runs `tail` (an exit, a kill...).
  void FakeGit(const std::string& out, const std::string& tail = "exit 0") {
    WriteFile("fake/out", out);
    std::string script = "#!/bin/sh\necho \"$*\" >>" + dir_ +
                         "/fake/calls\ncat " + dir_ + "/fake/out\n" + tail +
                         "\n";
    setenv("TPLFORGE_GIT_CMD", WriteFile("fake/git", script, 0755).c_str(), 1);
  }

  // One line per run of the fake git: its arguments.
  std::string Calls() const {
    std::ifstream in(dir_ + "/fake/calls");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The message of the fatal stop that `f` raises, or "(no stop)".
  template <typename F>
  static std::string StopMessage(F&& f) {
    try {
      f();
    } catch (const FatalStopError& e) {
      return e.message;
    }
    return "(no stop)";
  }

  std::string dir_;  // physical path, also the current directory

 private:
  static constexpr const char* kSaved[] = {"TPLFORGE_GIT_CMD", "PATH",
                                           "GIT_DIR", "GIT_WORK_TREE"};
  std::filesystem::path old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tplforge

#endif  // TPLFORGE_TESTS_GIT_FIXTURE_H_
