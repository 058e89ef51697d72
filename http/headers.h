// Header fields of a request or of an answer.
#ifndef TPLFORGE_HTTP_HEADERS_H_
#define TPLFORGE_HTTP_HEADERS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// An ordered list of (name, value) fields. Names are compared without
// regard to case; a name may occur several times, and lookups see its first
// value.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // Appends a field; an existing field of the same name stays first.
  void Add(std::string name, std::string value);

  // The first value of `name`, or nullptr when the name does not occur.
  // The pointer is valid until the next Add.
  const std::string* Get(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

// True when `name` is a valid field name: one or more token characters.
bool ValidHeaderName(std::string_view name);

// True when `value` can be carried by a header field: no control character
// other than horizontal tab (no CR, LF or NUL).
bool ValidHeaderValue(std::string_view value);

}  // namespace http

#endif  // TPLFORGE_HTTP_HEADERS_H_
