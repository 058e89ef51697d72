// The repository being worked on: owner and name taken from its remote URL,
// the top of the working tree from git. Every failure is a fatal stop
// (FatalStop in fatal.h); nothing here returns an error.
#ifndef TPLFORGE_REPOSITORY_H_
#define TPLFORGE_REPOSITORY_H_

#include <optional>
#include <string>
#include <string_view>

namespace tplforge {

struct Repository {
  std::string User;  // owner on GitHub: the repository path up to its first
                     // "/"; holds no "/"; may be empty
  std::string Name;  // the rest after that "/", one trailing ".git" removed;
                     // further segments and a trailing "/" stay; may be empty
  std::string Path;  // absolute, cleaned top of the working tree (GitRoot)
};

// A URI reference after RFC 3986, reduced to what the web form reads.
struct ParsedURL {
  std::string Scheme;  // lower case; empty when the text has none
  std::string Path;    // percent-decoded; empty for an opaque URL such as
                       // "https:owner/name" (no "/" after the scheme's ":")
  std::string Text;    // the URL written back: lower-case scheme, ":", then
                       // "//" and the authority when there is one, the path,
                       // "?" and the query, "#" and the fragment, each as
                       // written in the text; an opaque URL is the scheme,
                       // ":" and the rest as written
};

// Parses `s` as a URI or a relative reference; nullopt when it is neither:
// bad "%" escapes, characters that a part may not hold, a text starting with
// ":", or a text without a scheme holding ":" before its first "/" (so every
// "git@host:owner/name" text is rejected). In an authority the user
// information runs up to the last "@".
std::optional<ParsedURL> ParseURL(std::string_view s);

// Owner and name from the remote URL `s`: a text that ParseURL rejects goes
// to NewRepositoryFromSshURL, one with the scheme "git" or "https" to
// NewRepositoryFromWebURL. Stops with "Invalid URL for GitHub: S" for any
// other scheme ("http" included) or none.
Repository NewRepositoryFromURL(std::string_view s);

// Owner and name from the path of `u` without its first character. Stops
// with "Invalid https URL for GitHub repository: " and u.Text when the path
// is empty or holds no further "/". GitRoot runs only once both are known.
Repository NewRepositoryFromWebURL(const ParsedURL& u);

// Owner and name from the part of `u` ("git@HOST:OWNER/NAME") after its
// first ":". Stops with "Invalid git@ URL for GitHub repository: U" when `u`
// does not begin with "git@", holds no ":", or holds no "/" after it. GitRoot
// runs only once owner and name are known.
Repository NewRepositoryFromSshURL(std::string_view u);

}  // namespace tplforge

#endif  // TPLFORGE_REPOSITORY_H_
