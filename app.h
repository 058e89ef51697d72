// The application object of one run.
#ifndef TPLFORGE_APP_H_
#define TPLFORGE_APP_H_

#include "base/output.h"
#include "base/status.h"
#include "selfupdate/release.h"
#include "semver/semver.h"

namespace tplforge {

extern const char* const currentVersion;

struct App {
  base::Output* stdout;  // result lines of the run
  base::Output* stderr;  // usage text, command-line and self-update errors

  // Runs the tool once and returns its exit status, 0 or 1; a fatal stop
  // unwinds past it to the entry point. Any other exception of a generation
  // run (memory exhausted, say) becomes a fatal stop with its message, and
  // one of the self-update a one-line error on stderr with status 1.
  int Run();

  // The -selfupdate command; returns 0 or 1.
  int selfUpdate();

  // Run without the boundary for exceptions.
  int RunUnguarded();

  // Prints the outcome of a self-update from `current` and returns the
  // exit status: the error on stderr and 1, or one of the two result
  // reports on stdout and 0.
  int reportSelfUpdate(const semver::Version& current,
                       const base::StatusOr<selfupdate::Release>& release);
};

}  // namespace tplforge

#endif  // TPLFORGE_APP_H_
