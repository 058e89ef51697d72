// The tool's contact with the git repository around the current directory.
// Every failure is a fatal stop.
#ifndef TPLFORGE_GIT_H_
#define TPLFORGE_GIT_H_

#include <string>
#include <string_view>

namespace tplforge {

// The path of the git executable to run.
std::string gitCmdPath();

// True when `u` begins with a remote URL of the GitHub service.
bool ValidateGitHubURL(std::string_view u);

// The URL of remote `name`, checked and trimmed of white space.
std::string GitHubRemoteURL(std::string_view name);

// The absolute, cleaned path of the top of the working tree.
std::string GitRoot();

}  // namespace tplforge

#endif  // TPLFORGE_GIT_H_
