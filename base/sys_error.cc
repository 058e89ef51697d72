#include "base/sys_error.h"

#include <string.h>

#include "base/text.h"

namespace base {

std::string ErrnoText(int errnum) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = AsciiLower(text[0]);
  }
  return text;
}

std::string PathErrorText(std::string_view op, std::string_view path,
                          int errnum) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ");
  text += ErrnoText(errnum);
  return text;
}

Status PathError(std::string_view op, std::string_view path, int errnum) {
  return Status::Error(PathErrorText(op, path, errnum));
}

Status RenameError(std::string_view from, std::string_view to, int errnum) {
  std::string text = "rename ";
  text.append(from).append(" ").append(to).append(": ");
  text += ErrnoText(errnum);
  return Status::Error(std::move(text));
}

}  // namespace base
