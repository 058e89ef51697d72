#include "git.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "base/path.h"
#include "base/sys_error.h"
#include "base/text.h"
#include "fatal.h"
#include "process/process.h"

namespace tplforge {
namespace {

// The web host of the service: first label and top-level label.
constexpr std::string_view kHostFirstLabel = "github";
constexpr std::string_view kHostTopLabel = ".com";

// True when `rest`, the text after the host's first label, continues with
// the rest of the host (".com", or "." and one or more characters of the
// same line before ".com") and then `after`.
bool HostRestMatches(std::string_view rest, std::string_view after) {
  std::string tail = std::string(kHostTopLabel) + std::string(after);
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (line.starts_with(tail)) return true;
  return line.starts_with('.') && line.find(tail, 2) != std::string_view::npos;
}

process::RunResult RunGit(std::vector<std::string> args) {
  std::string git = gitCmdPath();
  args.insert(args.begin(), git);
  return process::Run(git, args);
}

}  // namespace

std::string gitCmdPath() {
  const char* env = getenv("TPLFORGE_GIT_CMD");
  std::string cmd = env != nullptr && *env != '\0' ? env : "git";
  if (cmd.find('/') != std::string::npos) {
    if (process::IsExecutableFile(cmd)) return cmd;
  } else {
    const char* path = getenv("PATH");
    if (auto found = process::SearchPath(cmd, path ? path : "")) {
      return *found;
    }
  }
  FatalStop("'" + cmd +
            "' command not found.  Specify $TPLFORGE_GIT_CMD properly.");
}

bool ValidateGitHubURL(std::string_view u) {
  for (std::string_view scheme : {"https://", "http://", "git://"}) {
    std::string prefix = std::string(scheme) + std::string(kHostFirstLabel);
    if (u.starts_with(prefix) && HostRestMatches(u.substr(prefix.size()), "")) {
      return true;
    }
  }
  std::string ssh = "git@" + std::string(kHostFirstLabel);
  return u.starts_with(ssh) && HostRestMatches(u.substr(ssh.size()), ":");
}

std::string GitHubRemoteURL(std::string_view name) {
  process::RunResult r = RunGit({"ls-remote", "--get-url", std::string(name)});
  if (!r.status.ok()) FatalStop(r.status.message());
  // The check sees git's output as it came, so leading white space fails it.
  if (!ValidateGitHubURL(r.out)) {
    FatalStop("Invalid GitHub remote: " + std::string(name));
  }
  return base::TrimSpace(r.out);
}

std::string GitRoot() {
  process::RunResult r = RunGit({"rev-parse", "--show-cdup"});
  if (!r.status.ok()) FatalStop("Current directory is not in git repository");
  std::string rel = base::TrimSpace(r.out);
  if (rel.empty()) rel = ".";
  if (rel[0] == '/') return base::CleanPath(rel);
  std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), free);
  if (!cwd) {
    int err = errno;
    FatalStop("getwd: " + base::ErrnoText(err) + ": " + rel);
  }
  return base::JoinPath(cwd.get(), rel);
}

}  // namespace tplforge
