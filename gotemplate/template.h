// The public interface of our engine for the template language of Go's
// text/template package: parse a named text into a template set, execute
// the set's template with a data value into an output.
//
// Layers, lowest first: token, lexer → value, literal → node → parser → format, funcs → exec → template.
// Helpers sit under the layer that first needs them: char_class under the
// lexer, builtin under node, strconv under format, deep_stack under the
// parser. Each file includes files of its own layer or lower ones and
// base/, never a higher one.
#ifndef TPLFORGE_GOTEMPLATE_TEMPLATE_H_
#define TPLFORGE_GOTEMPLATE_TEMPLATE_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/output.h"
#include "base/status.h"
#include "gotemplate/value.h"

namespace gotemplate {

class TemplateSet;  // the parsed trees, private to the engine

class Template {
 public:
  ~Template();
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;

  // Parses `text` as the template `name`, with the default delimiters "{{"
  // and "}}" and the built-in functions only, as Go's
  // template.New(name).Parse(text) does. Templates that the text defines
  // join the set. Errors read "template: NAME:LINE: DESCRIPTION".
  static base::StatusOr<Template> Parse(std::string_view name,
                                        std::string_view text);
  // The same, taking over `text` instead of copying it. Texts of 2 GiB
  // and more are refused.
  static base::StatusOr<Template> ParseOwned(std::string_view name,
                                             std::string&& text);

  // Executes the template `name()` with `data` as dot, writing the output
  // to `out` as it is produced. On failure, what was produced before the
  // failure has been written. Errors have the forms
  // "template: LOC: executing \"NAME\" at <ELEMENT>: DESCRIPTION" and
  // "template: NAME: DESCRIPTION".
  base::Status Execute(const Value& data, base::Output& out) const;

  const std::string& name() const;

 private:
  explicit Template(std::unique_ptr<TemplateSet> set);
  std::unique_ptr<TemplateSet> set_;
};

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_TEMPLATE_H_
