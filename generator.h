// Rendering the repository's community files from the user's templates:
// ISSUE_TEMPLATE.md, PULL_REQUEST_TEMPLATE.md and CONTRIBUTING.md in the
// repository's .github directory. Every failure is a fatal stop.
#ifndef TPLFORGE_GENERATOR_H_
#define TPLFORGE_GENERATOR_H_

#include <stddef.h>

#include <string>

#include "base/output.h"
#include "repository.h"

namespace tplforge {

// The largest template file that is read; a longer one stops the run with
// "read PATH: file too large".
inline constexpr size_t kMaxTemplateFileBytes = size_t{64} << 20;
// The largest rendered text, which is held in memory until it is written; a
// template that renders more stops the run with "write DST: file too large"
// before the destination is touched.
inline constexpr size_t kMaxRenderedBytes = size_t{64} << 20;

// The data a template is rendered with; the engine sees it as a record of
// type "main.Placeholders" with these fields in this order.
struct Placeholders {
  bool IsPullRequest = false;
  bool IsIssue = false;
  bool IsContributing = false;
  std::string RepoUser;
  std::string RepoName;
};

class Generator {
 public:
  // Each writes its one file when its template (or, for the first two, the
  // shared ISSUE_AND_PULL_REQUEST_TEMPLATE.md) exists, printing
  // "Created PATH"; a missing template is skipped without a word.
  void GenerateIssueTemplate();
  void GeneratePRTemplate();
  void GenerateContributingTemplate();
  // The three above, in this order.
  void GenerateAllTemplates();

  std::string templateDir;  // as the caller passed it; may be relative
  std::string tplforgeDir;  // the repository's .github directory
  const Repository* repo = nullptr;  // not owned; outlives the generator
  bool FileCreated = false;  // set once a file has been written completely

 private:
  friend Generator NewGenerator(const std::string&, const Repository&,
                                base::Output&);

  void generateFile(const std::string& name, const std::string& fallback);
  void applyTemplate(const std::string& src_path, const std::string& dst_path);

  base::Output* out_ = nullptr;  // where the "Created" lines go
  std::string root_;  // the working tree, which every written file lies in
};

// Makes the repository's .github directory when it is missing and returns a
// generator for `temp`, the template directory. REQUIRES: `repo` and `out`
// outlive the generator.
Generator NewGenerator(const std::string& temp, const Repository& repo,
                       base::Output& out);

}  // namespace tplforge

#endif  // TPLFORGE_GENERATOR_H_
