// Texts for failures of operating-system calls, in the forms users see:
// "open PATH: permission denied", "rename A B: file exists".
#ifndef TPLFORGE_BASE_SYS_ERROR_H_
#define TPLFORGE_BASE_SYS_ERROR_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace base {

// The system's description of `errnum`, starting in lower case:
// "no such file or directory", "permission denied", "not a directory".
std::string ErrnoText(int errnum);

// "OP PATH: REASON", for example "open /x/y: permission denied".
std::string PathErrorText(std::string_view op, std::string_view path,
                          int errnum);
Status PathError(std::string_view op, std::string_view path, int errnum);

// "rename FROM TO: REASON".
Status RenameError(std::string_view from, std::string_view to, int errnum);

}  // namespace base

#endif  // TPLFORGE_BASE_SYS_ERROR_H_
