#include "git.h"

#include "fatal.h"

namespace tplforge {

std::string gitCmdPath() { return "git"; }
bool ValidateGitHubURL(std::string_view) { return false; }
std::string GitHubRemoteURL(std::string_view) {
  FatalStop("git is not wired in yet");
}
std::string GitRoot() { FatalStop("Current directory is not in git repository"); }

}  // namespace tplforge
