// Lexical path handling: joining, cleaning and splitting paths as text,
// without looking at the file system.
#ifndef TPLFORGE_BASE_PATH_H_
#define TPLFORGE_BASE_PATH_H_

#include <string>
#include <string_view>

namespace base {

// Cleans `path` as text: runs of "/" become one, "." elements go, a ".."
// element goes together with the ordinary element before it, a ".." right
// after the root of an absolute path goes, a ".." at the start of a relative
// path stays, no "/" stays at the end (the root aside), and an empty result
// is ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result. Empty parts are
// skipped; when all parts are empty the result is "".
std::string JoinPath(std::string_view a, std::string_view b);

// The text after the last "/" of `path`, or the whole of it when it holds no
// "/". A path ending in "/" has the empty name part.
std::string_view NamePart(std::string_view path);

// The text before the last "/" of `path`, cleaned; "." when it holds no "/".
std::string DirPart(std::string_view path);

}  // namespace base

#endif  // TPLFORGE_BASE_PATH_H_
