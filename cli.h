// The tool's command line: six boolean flags, the usage text and the
// messages for a bad command line.
#ifndef TPLFORGE_CLI_H_
#define TPLFORGE_CLI_H_

#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/status.h"
#include "goflag/flag_set.h"

namespace tplforge {

extern const char* const usageText;

// The result of a successful parse.
struct Parsed {
  bool Help = false;
  bool Version = false;
  bool IssueOnly = false;
  bool PROnly = false;
  bool ContributingOnly = false;
  bool SelfUpdate = false;
  std::shared_ptr<goflag::FlagSet> flags;  // the set that did the parse

  // Prints the usage text, a line break and the flag listing on `out`, which
  // becomes the flag set's output stream for good (so this changes `flags`).
  void ShowUsage(base::Output& out);
};

// Parses the process's arguments after the program name. On failure the
// parser has already printed its message (when the error has one) and the
// usage on `err_out`. REQUIRES: `err_out` outlives the returned Parsed.
base::StatusOr<Parsed> ParseCmdArgs(base::Output& err_out);

// The same for an explicit argument list (the program name not included).
base::StatusOr<Parsed> ParseArgs(base::Output& err_out,
                                 const std::vector<std::string>& args);

}  // namespace tplforge

#endif  // TPLFORGE_CLI_H_
