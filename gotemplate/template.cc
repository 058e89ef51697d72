#include "gotemplate/template.h"

namespace gotemplate {

class TemplateSet {
 public:
  std::string name;
};

Template::Template(std::unique_ptr<TemplateSet> set) : set_(std::move(set)) {}
Template::~Template() = default;
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;

base::StatusOr<Template> Template::Parse(std::string_view name,
                                         std::string_view) {
  return base::Status::Error("template: " + std::string(name) +
                             ": the template engine is not built yet");
}

base::Status Template::Execute(const Value&, base::Output&) const {
  return base::Status::Error("template: " + set_->name +
                             ": the template engine is not built yet");
}

const std::string& Template::name() const { return set_->name; }

}  // namespace gotemplate
