// Rendering the repository's community files from the user's templates.
#ifndef TPLFORGE_GENERATOR_H_
#define TPLFORGE_GENERATOR_H_

#include <string>

#include "base/output.h"
#include "repository.h"

namespace tplforge {

class Generator {
 public:
  void GenerateIssueTemplate() {}
  void GeneratePRTemplate() {}
  void GenerateContributingTemplate() {}
  void GenerateAllTemplates() {}

  std::string templateDir;
  std::string tplforgeDir;
  const Repository* repo = nullptr;
  bool FileCreated = false;
};

Generator NewGenerator(const std::string& temp, const Repository& repo,
                       base::Output& out);

}  // namespace tplforge

#endif  // TPLFORGE_GENERATOR_H_
