// The repository being worked on, taken from its remote URL and git.
#ifndef TPLFORGE_REPOSITORY_H_
#define TPLFORGE_REPOSITORY_H_

#include <string>
#include <string_view>

namespace tplforge {

struct Repository {
  std::string User;  // owner on GitHub
  std::string Name;  // name on GitHub, one trailing ".git" removed
  std::string Path;  // absolute, cleaned top of the working tree
};

// Owner and name from the remote URL `s` (web or SSH form), then the
// working tree from git. Every failure is a fatal stop.
Repository NewRepositoryFromURL(std::string_view s);

}  // namespace tplforge

#endif  // TPLFORGE_REPOSITORY_H_
