#include "template_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <string_view>

#include "base/file_util.h"
#include "base/path.h"
#include "base/status.h"
#include "base/text.h"
#include "fatal.h"
#include "process/process.h"

namespace tplforge {
namespace {

constexpr mode_t kDirMode = 0777;

// The current user's home directory: $HOME, else the user database entry as
// getent prints it, else what the shell finds with "cd && pwd".
base::StatusOr<std::string> HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home);

  base::StatusOr<std::string> getent = process::LookPath("getent");
  if (getent.ok()) {
    process::RunResult r = process::Run(
        *getent, {*getent, "passwd", std::to_string(getuid())});
    if (!r.status.ok()) return r.status;
    // Go-style trimming, the same as for git's answers.
    std::string trimmed = base::TrimSpace(r.out);
    std::string_view entry = trimmed;
    // At most seven fields: the last one keeps any further ":".
    std::string_view fields[7];
    size_t n = 0;
    while (!entry.empty() && n < 6) {
      size_t colon = entry.find(':');
      if (colon == std::string_view::npos) break;
      fields[n++] = entry.substr(0, colon);
      entry.remove_prefix(colon + 1);
    }
    if (!entry.empty() || n > 0) fields[n++] = entry;
    if (n >= 6) return std::string(fields[5]);
  }

  base::StatusOr<std::string> sh = process::LookPath("sh");
  if (!sh.ok()) return sh.status();
  process::RunResult r = process::Run(*sh, {*sh, "-c", "cd && pwd"});
  if (!r.status.ok()) return r.status;
  std::string dir = base::TrimSpace(r.out);
  if (dir.empty()) {
    return base::Status::Error("blank output when reading home directory");
  }
  return dir;
}

}  // namespace

std::string baseDir() {
  const char* env = getenv("TPLFORGE_HOME");
  if (env && *env) return env;
  base::StatusOr<std::string> home = HomeDir();
  if (!home.ok()) FatalStop(home.status().message());
  return *home;
}

std::string TemplateDir() {
  std::string dir = base::JoinPath(baseDir(), ".github");
  if (base::PathMissing(dir)) {
    base::Status s = base::MkdirAll(dir, kDirMode);
    if (!s.ok()) FatalStop(s.message());
  }
  return dir;
}

}  // namespace tplforge
