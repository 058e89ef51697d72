// The public face of the engine: a parsed set and its entry template.
#include "gotemplate/template.h"

#include "base/quote.h"
#include "gotemplate/exec.h"
#include "gotemplate/node.h"
#include "gotemplate/parser.h"

namespace gotemplate {

// Keeps the entry template's name beside the trees. Template holds it by pointer, so moving a
// Template leaves both where they are.
class TemplateSet {
 public:
  TemplateSet(std::string_view name, std::string text)
      : name(name), trees(std::move(text)) {}

  std::string name;
  TreeSet trees;
};

Template::Template(std::unique_ptr<TemplateSet> set) : set_(std::move(set)) {}
// Defaulted here and not in the header, where TemplateSet is incomplete and unique_ptr could not
// delete it.
Template::~Template() = default;
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;

base::StatusOr<Template> Template::Parse(std::string_view name,
                                         std::string_view text) {
  return ParseOwned(name, std::string(text));
}

base::StatusOr<Template> Template::ParseOwned(std::string_view name,
                                              std::string&& text) {
  // Keeps byte offsets within the 32 bits of Token::pos. The check precedes the move below, as the
  // message still needs the size.
  if (text.size() >= kMaxTemplateBytes) {
    return base::Status::Error("template: " + std::string(name) +
                               ":1: template text too large (" +
                               std::to_string(text.size()) + " bytes)");
  }
  auto set = std::make_unique<TemplateSet>(name, std::move(text));
  base::Status s = ParseTemplates(set->name, &set->trees);
  if (!s.ok()) return s;
  return Template(std::move(set));
}

base::Status Template::Execute(const Value& data, base::Output& out) const {
  // Requires a live set_: a moved-from Template holds null and may only be destroyed or assigned
  // to.
  const Tree* tree = set_->trees.Find(set_->name);
  // Parsing can succeed without giving the entry name a usable tree, so that is reported here, at
  // execution.
  if (tree == nullptr || tree->root == nullptr) {
    return base::Status::Error("template: " + set_->name + ": " +
                               base::Quote(set_->name) +
                               " is an incomplete or empty template");
  }
  return ExecuteTree(set_->trees, set_->name, *tree, data, out);
}

const std::string& Template::name() const { return set_->name; }

}  // namespace gotemplate
