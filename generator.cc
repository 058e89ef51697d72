#include "generator.h"

#include <errno.h>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "base/file_util.h"
#include "base/path.h"
#include "base/sys_error.h"
#include "base/tree_file.h"
#include "fatal.h"
#include "gotemplate/template.h"
#include "gotemplate/value.h"

namespace tplforge {
namespace {

constexpr mode_t kDirMode = 0777;
const char* const kSharedTemplate = "ISSUE_AND_PULL_REQUEST_TEMPLATE.md";

std::shared_ptr<const gotemplate::StructType> PlaceholdersType() {
  using gotemplate::Kind;
  static const auto type = std::make_shared<const gotemplate::StructType>(
      "main.Placeholders",
      std::vector<gotemplate::StructField>{
          {"IsPullRequest", {Kind::kBool, nullptr}},
          {"IsIssue", {Kind::kBool, nullptr}},
          {"IsContributing", {Kind::kBool, nullptr}},
          {"RepoUser", {Kind::kString, nullptr}},
          {"RepoName", {Kind::kString, nullptr}},
      });
  return type;
}

gotemplate::Value ToValue(const Placeholders& p) {
  using gotemplate::Value;
  return Value::Struct(PlaceholdersType(),
                       {Value::Bool(p.IsPullRequest), Value::Bool(p.IsIssue),
                        Value::Bool(p.IsContributing),
                        Value::String(p.RepoUser), Value::String(p.RepoName)});
}

// Collects the rendered text up to kMaxRenderedBytes. The engine cannot be
// told to stop by its output, so passing the limit raises the fatal stop
// from here: a template whose output grows without end (nested calls of
// defined templates multiply it) would otherwise exhaust memory or run for
// ages.
class BoundedOutput : public base::Output {
 public:
  explicit BoundedOutput(const std::string& dst_path) : dst_path_(dst_path) {}
  void Write(std::string_view bytes) override {
    if (bytes.size() > kMaxRenderedBytes - text_.size()) {
      FatalStop("write " + dst_path_ + ": " + base::ErrnoText(EFBIG));
    }
    text_.append(bytes);
  }
  const std::string& text() const { return text_; }

 private:
  const std::string& dst_path_;
  std::string text_;
};

bool Contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

Generator NewGenerator(const std::string& temp, const Repository& repo,
                       base::Output& out) {
  std::string dir = base::JoinPath(repo.Path, ".github");
  if (base::PathMissing(dir)) {
    base::Status s = base::MkdirAll(dir, kDirMode);
    if (!s.ok()) FatalStop(s.message());
  }
  Generator g;
  g.templateDir = temp;
  g.tplforgeDir = dir;
  g.repo = &repo;
  g.root_ = repo.Path;
  g.out_ = &out;
  return g;
}

void Generator::GenerateIssueTemplate() {
  generateFile("ISSUE_TEMPLATE.md", kSharedTemplate);
}

void Generator::GeneratePRTemplate() {
  generateFile("PULL_REQUEST_TEMPLATE.md", kSharedTemplate);
}

void Generator::GenerateContributingTemplate() {
  generateFile("CONTRIBUTING.md", "");
}

void Generator::GenerateAllTemplates() {
  GenerateIssueTemplate();
  GeneratePRTemplate();
  GenerateContributingTemplate();
}

void Generator::generateFile(const std::string& name,
                             const std::string& fallback) {
  std::string src = base::JoinPath(templateDir, name);
  bool missing = base::PathMissing(src);
  if (!fallback.empty() && missing) {
    src = base::JoinPath(templateDir, fallback);
    missing = base::PathMissing(src);
  }
  if (missing) return;
  applyTemplate(src, base::JoinPath(tplforgeDir, name));
  FileCreated = true;
}

void Generator::applyTemplate(const std::string& src_path,
                              const std::string& dst_path) {
  // Everything is read, parsed and rendered before the destination is
  // touched, so that a template that fails leaves an existing file as it
  // was, and a template that is its own destination renders as it was.
  base::StatusOr<std::string> text =
      base::ReadWholeFile(src_path, kMaxTemplateFileBytes);
  if (!text.ok()) FatalStop(text.status().message());

  base::StatusOr<gotemplate::Template> tpl = gotemplate::Template::ParseOwned(
      base::NamePart(src_path), std::move(*text));
  if (!tpl.ok()) FatalStop(tpl.status().message());

  Placeholders data;
  data.IsPullRequest = Contains(dst_path, "PULL_REQUEST_TEMPLATE.md");
  data.IsIssue = Contains(dst_path, "ISSUE_TEMPLATE.md");
  data.IsContributing = Contains(dst_path, "CONTRIBUTING.md");
  data.RepoUser = repo->User;
  data.RepoName = repo->Name;

  BoundedOutput rendered(dst_path);
  base::Status s = tpl->Execute(ToValue(data), rendered);
  if (!s.ok()) FatalStop(s.message());

  // Replaced all or nothing, and only within the working tree: the clone
  // is outside input, and a link in it must not lead the text elsewhere.
  s = base::ReplaceFileInTree(root_, dst_path, rendered.text());
  if (!s.ok()) FatalStop(s.message());
  out_->Write("Created " + dst_path + "\n");
}

}  // namespace tplforge
