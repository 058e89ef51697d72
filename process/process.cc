#include "process/process.h"

namespace process {

RunResult Run(const std::string& path, const std::vector<std::string>&) {
  return {base::Status::Error("fork/exec " + path + ": not built yet"), ""};
}

base::StatusOr<std::string> LookPath(std::string_view name) {
  return base::Status::Error("exec: \"" + std::string(name) +
                             "\": executable file not found in $PATH");
}

}  // namespace process
