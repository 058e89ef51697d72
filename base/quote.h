// Quoting text the way Go's %q and strconv.Quote do, for messages that show
// a user's value between double quotes.
#ifndef TPLFORGE_BASE_QUOTE_H_
#define TPLFORGE_BASE_QUOTE_H_

#include <string>
#include <string_view>

namespace base {

// `s` between double quotes, with a backslash before each double quote and
// backslash, the control characters written as \a \b \f \n \r \t \v or
// \xNN, bytes that are not valid UTF-8 as \xNN, and non-printable
// characters outside ASCII as \uNNNN. Printable UTF-8 stays as it is.
std::string Quote(std::string_view s);

}  // namespace base

#endif  // TPLFORGE_BASE_QUOTE_H_
