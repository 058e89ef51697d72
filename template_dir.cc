#include "template_dir.h"

#include <stdlib.h>

#include "base/path.h"

namespace tplforge {

std::string baseDir() {
  const char* home = getenv("TPLFORGE_HOME");
  if (home && *home) return home;
  const char* h = getenv("HOME");
  return h ? h : "";
}

std::string TemplateDir() { return base::JoinPath(baseDir(), ".github"); }

}  // namespace tplforge
