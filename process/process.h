// Running a program and collecting what it prints, with no shell involved.
#ifndef TPLFORGE_PROCESS_PROCESS_H_
#define TPLFORGE_PROCESS_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace process {

struct RunResult {
  // ok when the program ran and exited with status 0. Otherwise one of
  // "exit status N", "signal: NAME" (with " (core dumped)" when the system
  // reports a core dump), or "fork/exec PATH: REASON" when the program
  // could not be started.
  base::Status status;
  // Everything the program wrote on its standard output, byte for byte,
  // also when it failed.
  std::string out;
};

// Runs the program at `path` with `argv` (argv[0] included) in the current
// directory with the inherited environment. Standard input is the null
// device; standard error is read as it comes and dropped, so the child never
// stalls on a full pipe. Waits until the program has ended.
RunResult Run(const std::string& path, const std::vector<std::string>& argv);

// Finds `name` on PATH. A name that holds "/" is tested as a path and not
// searched. A candidate is found when it is no directory and has an execute
// permission bit. Fails with "exec: \"NAME\": executable file not found in
// $PATH".
base::StatusOr<std::string> LookPath(std::string_view name);

}  // namespace process

#endif  // TPLFORGE_PROCESS_PROCESS_H_
