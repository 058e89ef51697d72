/*
 * Works on paths purely as text. CleanPath splits at slashes, keeps the surviving elements on a
 * stack and joins them again; JoinPath and DirPart rely on it for their final form. The stack
 * holds views into the argument, so nothing is copied until the result is built.
 */
#include "base/path.h"

#include <vector>

namespace base {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> out;
  // Number of leading ".." elements of a relative path, which cannot be
  // dropped and so must not be eaten by a later "..".
  size_t fixed = 0;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // For "../a/.." the first ".." sets fixed to 1, "a" makes the size 2, and the last ".."
      // removes only "a".
      if (out.size() > fixed) {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);
        ++fixed;
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string result;
  if (rooted) result = "/";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) result += '/';
    result += out[k];
  }
  if (result.empty()) return ".";
  return result;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a).append("/").append(b);
  return CleanPath(joined);
}

std::string_view NamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DirPart(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at index 0 is kept: "/x" gives "/", where an empty prefix would clean to ".".
  return CleanPath(path.substr(0, slash + (slash == 0 ? 1 : 0)));
}

}  // namespace base
