/*
 * Registers six boolean flags on a new flag set, parses the arguments with it and copies the
 * values into a Parsed, which also keeps the set alive. ParseCmdArgs drops the program name and
 * then takes the same path through ParseArgs. The usage text goes out by two routes: through the
 * set's usage function, on the error stream, and through ShowUsage after a successful parse, on a
 * stream the caller picks.
 */
#include "cli.h"

#include "base/args.h"

namespace tplforge {

// Ends at "Flags:" without a line break; both printers add one, so that the listing starts on its
// own line.
const char* const usageText =
    "Usage: tplforge [flags]\n"
    "\n"
    "  A CLI tool to generate GitHub files such as CONTRIBUTING.md,\n"
    "  ISSUE_TEMPLATE.md and PULL_REQUEST_TEMPLATE.md from template files in\n"
    "  '~/.github' directory.\n"
    "\n"
    "  You can control which template should be used and it attempts to generate\n"
    "  all by default.\n"
    "\n"
    "  Below templates are looked by tplforge command.\n"
    "  ($TPLFORGE_HOME is defaulted to $HOME)\n"
    "\n"
    "    $TPLFORGE_HOME/.github/ISSUE_TEMPLATE.md\n"
    "    $TPLFORGE_HOME/.github/PULL_REQUEST_TEMPLATE.md\n"
    "    $TPLFORGE_HOME/.github/CONTRIBUTING.md\n"
    "\n"
    "  You can use Golang's standard template for the template files.\n"
    "  Below variables are available by default.\n"
    "\n"
    "    .IsIssue        : (boolean) true when used for issue template\n"
    "    .IsPullRequest  : (boolean) true when used for pull request template\n"
    "    .IsContributing : (boolean) true when used for contributing template\n"
    "    .RepoName       : (string) repository name\n"
    "    .RepoUser       : (string) repository owner name\n"
    "\n"
    "References:\n"
    "\n"
    "  GitHub Blog:     https://github.blog/2016-02-17-issue-and-pull-request-templates/\n"
    "  More usage:      https://github.com/wrenfold/tplforge#readme\n"
    "  Golang template: https://pkg.go.dev/text/template\n"
    "\n"
    "Flags:";

namespace {

// Prints the usage text and the listing; installed as the set's usage
// function, so that a parse error is followed by the same output as -help.
void flagUsage(base::Output& err_out, const goflag::FlagSet& flags) {
  err_out.Write(std::string(usageText) + "\n");
  flags.PrintDefaults();
}

}  // namespace

void Parsed::ShowUsage(base::Output& out) {
  out.Write(std::string(usageText) + "\n");
  // PrintDefaults takes no stream and writes to the set's own, so the switch has to come before
  // it.
  flags->SetOutput(&out);
  flags->PrintDefaults();
}

base::StatusOr<Parsed> ParseArgs(base::Output& err_out,
                                 const std::vector<std::string>& args) {
  auto flags = std::make_shared<goflag::FlagSet>("tplforge");
  flags->SetOutput(&err_out);
  // Parse fills in the value behind each pointer; until then it holds the default, false.
  const bool* help = flags->Bool("help", false, "Show this help");
  const bool* version = flags->Bool("version", false, "Show version");
  const bool* issue = flags->Bool("issue", false, "Import ISSUE_TEMPLATE.md only");
  const bool* pr = flags->Bool("pullrequest", false,
                               "Import PULL_REQUEST_TEMPLATE.md only");
  const bool* contributing = flags->Bool("contributing", false,
                                         "Import CONTRIBUTING.md only");
  const bool* selfupdate = flags->Bool("selfupdate", false,
                                       "Update tplforge binary itself");
  goflag::FlagSet* set = flags.get();
  // Captures the raw pointer because a shared_ptr held by the set's own closure would form a cycle
  // and the set would never be freed.
  flags->SetUsage([&err_out, set] { flagUsage(err_out, *set); });

  base::Status s = flags->Parse(args);
  if (!s.ok()) return s;

  Parsed p;
  p.Help = *help;
  p.Version = *version;
  p.IssueOnly = *issue;
  p.PROnly = *pr;
  p.ContributingOnly = *contributing;
  p.SelfUpdate = *selfupdate;
  p.flags = std::move(flags);
  return p;
}

base::StatusOr<Parsed> ParseCmdArgs(base::Output& err_out) {
  const std::vector<std::string>& all = base::ProcessArgs();
  std::vector<std::string> args;
  // An empty list has no begin() + 1, hence the test. {"tplforge", "-issue"} gives {"-issue"}; the
  // name alone gives no arguments.
  if (all.size() > 1) args.assign(all.begin() + 1, all.end());
  return ParseArgs(err_out, args);
}

}  // namespace tplforge
