#include "generator.h"

#include "base/path.h"

namespace tplforge {

Generator NewGenerator(const std::string& temp, const Repository& repo,
                       base::Output&) {
  Generator g;
  g.templateDir = temp;
  g.tplforgeDir = base::JoinPath(repo.Path, ".github");
  g.repo = &repo;
  return g;
}

}  // namespace tplforge
