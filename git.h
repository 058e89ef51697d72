// The tool's contact with the git repository around the current directory.
// Every failure is a fatal stop (FatalStop in fatal.h); nothing here returns
// an error.
#ifndef TPLFORGE_GIT_H_
#define TPLFORGE_GIT_H_

#include <string>
#include <string_view>

namespace tplforge {

// The path of the git executable to run: $TPLFORGE_GIT_CMD used unchanged
// (blanks included), or "git" when that is unset or empty. A command holding
// "/" is tested as a path; any other is searched on PATH, an empty entry
// meaning ".", and the first candidate (entry and command joined, cleaned
// lexically) that is no directory and has an execute bit is returned. PATH
// unset or empty has no entry. Stops with "'CMD' command not found.  Specify
// $TPLFORGE_GIT_CMD properly." when nothing is found.
std::string gitCmdPath();

// True when `u` begins with a remote URL of the GitHub service: the web form
// "https://", "http://" or "git://" then "github", optionally "." and more
// text on the same line, then ".com"; or the SSH form "git@" and the same
// host shape followed by ":". Only the start of `u` is anchored; case
// matters.
bool ValidateGitHubURL(std::string_view u);

// The URL of remote `name` as "git ls-remote --get-url NAME" prints it. The
// raw output is checked with ValidateGitHubURL and then trimmed of Unicode
// white space. Stops with the run's failure text ("exit status 128") when git
// fails, and with "Invalid GitHub remote: NAME" when the check fails.
std::string GitHubRemoteURL(std::string_view name);

// The absolute, lexically cleaned path of the top of the working tree, from
// "git rev-parse --show-cdup" and the current directory (physical, symbolic
// links not resolved further). Stops with "Current directory is not in git
// repository" when git fails, and with "getwd: REASON: REL" when the current
// directory cannot be determined.
std::string GitRoot();

}  // namespace tplforge

#endif  // TPLFORGE_GIT_H_
