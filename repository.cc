#include "repository.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "base/text.h"
#include "fatal.h"
#include "git.h"

namespace tplforge {
namespace {

bool IsSchemeChar(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the text after a scheme and its ":" begins; 0 when there is no
// scheme.
size_t AfterScheme(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':') return i > 0 ? i + 1 : 0;
    if (!IsSchemeChar(s[i], i == 0)) return 0;
  }
  return 0;
}

// RFC 3986 allows no "@" in user information, but remotes with an unescaped
// address as user name exist. The authority's user information runs up to
// its last "@", so every "@" before that one is escaped before parsing.
std::string EscapeInnerAt(std::string_view s) {
  size_t start = AfterScheme(s);
  if (s.substr(start, 2) != "//") return std::string(s);
  start += 2;
  size_t end = s.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = s.size();
  size_t last = s.substr(0, end).rfind('@');
  if (last == std::string_view::npos || last < start) return std::string(s);
  std::string out(s.substr(0, start));
  for (size_t i = start; i < last; ++i) {
    if (s[i] == '@') {
      out += "%40";
    } else {
      out += s[i];
    }
  }
  out.append(s.substr(last));
  return out;
}

// Splits the repository path at its first "/" into owner and name, drops
// one ".git" from the name, and only then asks git for the working tree.
Repository FromRepositoryPath(std::string_view repo,
                              const std::string& invalid) {
  size_t slash = repo.find('/');
  if (slash == std::string_view::npos) FatalStop(invalid);
  std::string_view name = repo.substr(slash + 1);
  if (name.ends_with(".git")) name.remove_suffix(4);
  Repository r{std::string(repo.substr(0, slash)), std::string(name), ""};
  r.Path = GitRoot();
  return r;
}

}  // namespace

std::optional<ParsedURL> ParseURL(std::string_view s) {
  std::string text = EscapeInnerAt(s);
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& u = *parsed;
  std::string_view path = u.encoded_path();
  // Boost.URL lets a path without a leading "/" follow an authority (it
  // reads "https://host:abc/x" as host "host", port "" and path "abc/x");
  // RFC 3986 does not, and the port holds a letter.
  if (u.has_authority() && !path.empty() && path[0] != '/') {
    return std::nullopt;
  }
  ParsedURL out;
  out.Scheme = base::AsciiLower(u.scheme());
  if (u.has_scheme() && !u.has_authority() && !path.starts_with('/')) {
    out.Text = out.Scheme + ":" + text.substr(AfterScheme(text));
    return out;  // opaque: the path stays empty
  }
  out.Path = u.path();
  if (u.has_scheme()) out.Text = out.Scheme + ":";
  if (u.has_authority()) {
    out.Text += "//";
    out.Text += u.encoded_authority();
  }
  out.Text += path;
  if (u.has_query()) {
    out.Text += "?";
    out.Text += u.encoded_query();
  }
  if (u.has_fragment()) {
    out.Text += "#";
    out.Text += u.encoded_fragment();
  }
  return out;
}

Repository NewRepositoryFromURL(std::string_view s) {
  std::optional<ParsedURL> u = ParseURL(s);
  if (!u) return NewRepositoryFromSshURL(s);
  if (u->Scheme == "git" || u->Scheme == "https") {
    return NewRepositoryFromWebURL(*u);
  }
  FatalStop("Invalid URL for GitHub: " + std::string(s));
}

Repository NewRepositoryFromWebURL(const ParsedURL& u) {
  std::string invalid = "Invalid https URL for GitHub repository: " + u.Text;
  if (u.Path.empty()) FatalStop(invalid);
  // With an authority the path begins with "/".
  return FromRepositoryPath(std::string_view(u.Path).substr(1), invalid);
}

Repository NewRepositoryFromSshURL(std::string_view u) {
  std::string invalid =
      "Invalid git@ URL for GitHub repository: " + std::string(u);
  size_t colon = u.find(':');
  if (!u.starts_with("git@") || colon == std::string_view::npos) {
    FatalStop(invalid);
  }
  return FromRepositoryPath(u.substr(colon + 1), invalid);
}

}  // namespace tplforge
