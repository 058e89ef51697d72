// Running a program and collecting what it prints, with no shell involved.
#ifndef TPLFORGE_PROCESS_PROCESS_H_
#define TPLFORGE_PROCESS_PROCESS_H_

#include <stddef.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace process {

// The most standard output that Run collects. A program that writes more is
// killed and its run fails, so that a runaway child cannot exhaust memory.
constexpr size_t kMaxOutputBytes = size_t{64} << 20;

struct RunResult {
  // ok when the program ran and exited with status 0. Otherwise one of
  // "exit status N", "signal: NAME" (with " (core dumped)" when the system
  // reports a core dump), or "fork/exec PATH: REASON" when the program
  // could not be started; "PATH: output longer than N bytes" when it wrote
  // more than kMaxOutputBytes on its standard output.
  base::Status status;
  // Everything the program wrote on its standard output, byte for byte,
  // also when it failed (cut at kMaxOutputBytes).
  std::string out;
};

// Runs the program at `path` with `argv` (argv[0] included; {path} when
// empty) in the current directory with the inherited environment. `path` is
// used as it is: a relative path counts from the current directory and is
// never searched on PATH. Standard input and standard error are the null
// device: what the program says on standard error is dropped.
// The child holds no other descriptor of ours, starts with no signal
// blocked and with the default action for SIGPIPE and SIGXFSZ. Waits until
// the program has ended and its standard output is closed.
RunResult Run(const std::string& path, const std::vector<std::string>& argv);

// Finds `name` on PATH. A name that holds "/" is tested as a path and not
// searched. A candidate is found when it is no directory and has an execute
// permission bit. Fails with "exec: \"NAME\": executable file not found in
// $PATH"; for a name with "/", with "exec: \"NAME\": " and the reason
// ("stat NAME: no such file or directory", "permission denied"). A
// candidate that PATH leads to only through a relative entry (an empty entry
// means ".") is refused with "exec: \"NAME\": cannot run executable found
// relative to current directory", so that a program in the current
// directory never stands in for a system one.
base::StatusOr<std::string> LookPath(std::string_view name);

// True when `path` (symbolic links followed) exists, is no directory and has
// at least one of the owner, group or other execute bits. Whether the
// current user may execute it is not asked.
bool IsExecutableFile(const std::string& path);

// The first candidate, in the order of `search_path` split at every ":", that
// IsExecutableFile accepts. Each candidate is the entry and `name` joined
// with "/" and cleaned lexically; an empty entry stands for ".". An empty
// `search_path` has no entry at all.
std::optional<std::string> SearchPath(std::string_view name,
                                      std::string_view search_path);

}  // namespace process

#endif  // TPLFORGE_PROCESS_PROCESS_H_
